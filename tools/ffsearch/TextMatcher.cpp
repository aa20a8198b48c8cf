#include "tools/ffsearch/TextMatcher.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

#include "tools/ffsearch/DisplayText.h"

namespace ffsearch {
namespace {

bool IsAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Valid gives `text` with every byte that is not valid UTF-8 replaced by U+FFFD, which utf8proc
// needs to fold it at all.
std::string Valid(const std::string& text) {
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) {
            valid += "\xEF\xBF\xBD";
            ++at;
        } else {
            valid.append(text, at, length);
            at += length;
        }
    }
    return valid;
}

// IsWordChar tells whether the code point that ends or starts at a boundary belongs to a word.
bool IsWordChar(utf8proc_int32_t code) {
    if (code == '_') return true;
    const utf8proc_category_t category = utf8proc_category(code);
    return (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_NO);
}

// The code point that ends just before `at`; `at` is at a character boundary of valid UTF-8.
utf8proc_int32_t CodePointBefore(const std::string& text, std::size_t at) {
    std::size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0u) == 0x80u) --start;
    utf8proc_int32_t code = -1;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + start,
                     static_cast<utf8proc_ssize_t>(at - start), &code);
    return code;
}

utf8proc_int32_t CodePointAt(const std::string& text, std::size_t at) {
    utf8proc_int32_t code = -1;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + at,
                     static_cast<utf8proc_ssize_t>(text.size() - at), &code);
    return code;
}

}  // namespace

std::string FoldText(const std::string& text) {
    // Most cells are ASCII, where NFKC changes nothing and folding is A-Z alone.
    if (IsAscii(text)) {
        std::string folded = text;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    const std::string valid = Valid(text);
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                     static_cast<utf8proc_ssize_t>(valid.size()), &mapped,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_COMPOSE |
                                                    UTF8PROC_CASEFOLD | UTF8PROC_IGNORE));
    if (length < 0) return valid;  // out of memory only, as the text is valid
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(mapped, &std::free);
    return std::string(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
}

CTextMatcher::CTextMatcher(const std::vector<std::string>& terms, bool wholeWords)
    : m_wholeWords(wholeWords) {
    for (const std::string& term : terms)
        if (!term.empty()) m_terms.push_back(FoldText(term));
}

bool CTextMatcher::Occurs(const std::string& value, const std::string& term) const {
    for (std::size_t at = value.find(term); at != std::string::npos; at = value.find(term, at + 1)) {
        if (!m_wholeWords) return true;
        // Both strings are folded, valid UTF-8, so a match begins and ends at character boundaries.
        const bool startsWord = at == 0 || !IsWordChar(CodePointBefore(value, at));
        const std::size_t end = at + term.size();
        const bool endsWord = end == value.size() || !IsWordChar(CodePointAt(value, end));
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool CTextMatcher::Matches(const CCells& cells, const SearchPlugin::CNameSet* searchedColumns) const {
    if (m_terms.empty()) return true;
    std::vector<std::string> haystack;
    for (const auto& [column, cell] : cells) {
        if (searchedColumns != nullptr && searchedColumns->count(column) == 0) continue;
        for (const std::string& value : cell.values) haystack.push_back(FoldText(value));
    }
    for (const std::string& term : m_terms) {
        bool found = false;
        for (const std::string& value : haystack) {
            if (Occurs(value, term)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace ffsearch
