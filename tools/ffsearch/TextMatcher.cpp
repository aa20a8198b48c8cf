#include "tools/ffsearch/TextMatcher.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/ffsearch/DisplayText.h"
#include <ffsearch/host/MultiValue.h>

namespace ffsearch {
namespace {

// IsAscii looks at eight bytes at a time, as nearly every cell it sees is ASCII.
bool IsAscii(std::string_view text) {
    std::size_t at = 0;
    for (std::uint64_t word; at + sizeof word <= text.size(); at += sizeof word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        if ((word & 0x8080808080808080u) != 0) return false;
    }
    for (; at < text.size(); ++at)
        if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
    return true;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// FindFolded finds `term` (in FoldText form) in ASCII `value` as though the value were folded,
// which for ASCII is A-Z read as a-z, so the offset found is the same in both forms.
std::size_t FindFolded(std::string_view value, std::string_view term, std::size_t from) {
    if (term.size() > value.size()) return std::string_view::npos;
    const char first = term[0];
    // For a letter, or-ing in 0x20 turns only its capital into it; other bytes must be equal.
    const char mask = first >= 'a' && first <= 'z' ? 0x20 : 0;
    for (std::size_t at = from, last = value.size() - term.size(); at <= last; ++at) {
        if ((value[at] | mask) != first) continue;
        std::size_t i = 1;
        while (i < term.size() && LowerAscii(value[at + i]) == term[i]) ++i;
        if (i == term.size()) return at;
    }
    return std::string_view::npos;
}

std::size_t FindExact(std::string_view value, std::string_view term, std::size_t from) {
    return value.find(term, from);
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
utf8proc_int32_t CodePointBefore(std::string_view text, std::size_t at) {
    std::size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0u) == 0x80u) --start;
    utf8proc_int32_t code = -1;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + start,
                     static_cast<utf8proc_ssize_t>(at - start), &code);
    return code;
}

utf8proc_int32_t CodePointAt(std::string_view text, std::size_t at) {
    utf8proc_int32_t code = -1;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + at,
                     static_cast<utf8proc_ssize_t>(text.size() - at), &code);
    return code;
}

// OccursIn tells whether `term` occurs in `value` as `find` finds it, with `wholeWords` only where
// no word character touches it. Both are valid UTF-8, so a match begins and ends at character
// boundaries.
bool OccursIn(std::string_view value, std::string_view term, bool wholeWords,
              std::size_t (*find)(std::string_view, std::string_view, std::size_t)) {
    for (std::size_t at = find(value, term, 0); at != std::string_view::npos;
         at = find(value, term, at + 1)) {
        if (!wholeWords) return true;
        const bool startsWord = at == 0 || !IsWordChar(CodePointBefore(value, at));
        const std::size_t end = at + term.size();
        const bool endsWord = end == value.size() || !IsWordChar(CodePointAt(value, end));
        if (startsWord && endsWord) return true;
    }
    return false;
}

}  // namespace

std::string FoldText(const std::string& text) {
    // Most cells are ASCII, where NFKC changes nothing and folding is A-Z alone.
    if (IsAscii(text)) {
        std::string folded = text;
        for (char& c : folded) c = LowerAscii(c);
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

bool CTextMatcher::Occurs(std::string_view value, const std::string& term) const {
    // ASCII is compared in place; other text is folded first.
    if (IsAscii(value)) return OccursIn(value, term, m_wholeWords, &FindFolded);
    return OccursIn(FoldText(std::string(value)), term, m_wholeWords, &FindExact);
}

bool CTextMatcher::OccursInList(std::string_view text, const std::string& term) const {
    using SearchPlugin::CDelimiters;
    if (text.empty()) return false;
    if (text.front() != CDelimiters::kDelimiter) return Occurs(text, term);
    if (text.find(CDelimiters::kEscape) != std::string_view::npos) {
        for (const std::string& value : SearchPlugin::CMultiValueParser::ToStringVector(std::string(text)))
            if (Occurs(value, term)) return true;
        return false;
    }
    // Without escapes each value runs up to the next delimiter, the last one perhaps unclosed.
    for (std::size_t start = 1; start < text.size();) {
        std::size_t end = text.find(CDelimiters::kDelimiter, start);
        if (end == std::string_view::npos) end = text.size();
        if (Occurs(text.substr(start, end - start), term)) return true;
        start = end + 1;
    }
    return false;
}

bool CTextMatcher::Matches(const CCells& cells, const SearchPlugin::CNameSet* searchedColumns) const {
    for (const std::string& term : m_terms) {
        bool found = false;
        for (const auto& [column, cell] : cells) {
            if (searchedColumns != nullptr && searchedColumns->count(column) == 0) continue;
            for (const std::string& value : cell.values) found = found || Occurs(value, term);
            if (found) break;
        }
        if (!found) return false;
    }
    return true;
}

bool CTextMatcher::Matches(const std::vector<SCellText>& cells) const {
    for (const std::string& term : m_terms) {
        bool found = false;
        for (const SCellText& cell : cells) {
            found = cell.isList ? OccursInList(cell.text, term) : Occurs(cell.text, term);
            if (found) break;
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace ffsearch
