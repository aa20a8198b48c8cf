#include "tools/ffsearch/TextMatcher.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "tools/ffsearch/DisplayText.h"
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/MultiValue.h>
#include <ffsearch/host/PlaceInfo.h>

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

// The kind of a code point at a word boundary: letters and marks, digits, or neither.
enum class EWordClass { None, Letter, Digit };

EWordClass ClassOf(utf8proc_int32_t code) {
    if (code < 0x80) {
        if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')) return EWordClass::Letter;
        return code >= '0' && code <= '9' ? EWordClass::Digit : EWordClass::None;
    }
    const utf8proc_category_t category = utf8proc_category(code);
    if (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_ME) return EWordClass::Letter;
    if (category >= UTF8PROC_CATEGORY_ND && category <= UTF8PROC_CATEGORY_NO) return EWordClass::Digit;
    return EWordClass::None;
}

// IsBoundary tells whether a word boundary falls between the code points `before` and `after`.
bool IsBoundary(utf8proc_int32_t before, utf8proc_int32_t after) {
    const EWordClass left = ClassOf(before), right = ClassOf(after);
    return left == EWordClass::None || right == EWordClass::None || left != right;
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

// OccursIn tells whether `term` occurs in `value` as `find` finds it, with `wholeWords` only at
// word boundaries on both sides. Both are valid UTF-8, so a match begins and ends at character
// boundaries.
bool OccursIn(std::string_view value, std::string_view term, bool wholeWords,
              std::size_t (*find)(std::string_view, std::string_view, std::size_t)) {
    for (std::size_t at = find(value, term, 0); at != std::string_view::npos;
         at = find(value, term, at + 1)) {
        if (!wholeWords) return true;
        const std::size_t end = at + term.size();
        const bool startsWord = at == 0 || IsBoundary(CodePointBefore(value, at), CodePointAt(value, at));
        const bool endsWord =
            end == value.size() || IsBoundary(CodePointBefore(value, end), CodePointAt(value, end));
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool Occurs(std::string_view value, const std::string& term, bool wholeWords) {
    // ASCII is compared in place; other text is folded first.
    if (IsAscii(value)) return OccursIn(value, term, wholeWords, &FindFolded);
    return OccursIn(FoldText(std::string(value)), term, wholeWords, &FindExact);
}

bool IsWhole(std::string_view value, const std::string& folded) {
    if (!IsAscii(value)) return FoldText(std::string(value)) == folded;
    if (value.size() != folded.size()) return false;
    for (std::size_t i = 0; i < value.size(); ++i)
        if (LowerAscii(value[i]) != folded[i]) return false;
    return true;
}

// AnyValue tells whether `holds` is true of a value of `text`, multi-value text when `isList`.
template <class Holds>
bool AnyValue(std::string_view text, bool isList, const Holds& holds) {
    using SearchPlugin::CDelimiters;
    if (!isList || text.empty() || text.front() != CDelimiters::kDelimiter) return holds(text);
    if (text.find(CDelimiters::kEscape) != std::string_view::npos) {
        for (const std::string& value : SearchPlugin::CMultiValueParser::ToStringVector(std::string(text)))
            if (holds(std::string_view(value))) return true;
        return false;
    }
    // Without escapes each value runs up to the next delimiter, the last one perhaps unclosed.
    for (std::size_t start = 1; start < text.size();) {
        std::size_t end = text.find(CDelimiters::kDelimiter, start);
        if (end == std::string_view::npos) end = text.size();
        if (holds(text.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

// The columns of machine data, with what they hold for help texts.
const std::vector<STechnicalColumn> kTechnicalColumns = {
    {"Pins", "pin numbers and types, or a pin count"},
    {"Timestamp", "the time of the last change"},
    {"Height", "the part's height"},
    {"Underside Space", "the space under the part"},
    {SearchPlugin::PlaceInfo::PI_COLUMN_NAME, "how the host places the row"},
    {"Duplicated", "the host's duplicate marker"},
};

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

const std::vector<STechnicalColumn>& TechnicalColumns() {
    return kTechnicalColumns;
}

bool IsTechnicalColumn(const std::string& name) {
    for (const STechnicalColumn& column : kTechnicalColumns)
        if (SearchPlugin::CompareNoCase(name, column.name) == 0) return true;
    return false;
}

bool IsLink(std::string_view value) {
    if (value.size() >= 4 && (value[0] | 0x20) == 'w' && (value[1] | 0x20) == 'w' &&
        (value[2] | 0x20) == 'w' && value[3] == '.')
        return true;
    // A scheme: a letter, then letters, digits, '+', '-' or '.', then "://".
    std::size_t at = 0;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (value.empty() || !isLetter(value[0])) return false;
    while (at < value.size() && (isLetter(value[at]) || (value[at] >= '0' && value[at] <= '9') ||
                                 value[at] == '+' || value[at] == '-' || value[at] == '.'))
        ++at;
    return value.compare(at, 3, "://") == 0;
}

CTextMatcher::CTextMatcher(const SQuery& query, const SMatchOptions& options) : m_options(options) {
    for (const SClause& clause : query.clauses) {
        std::vector<SAlternative> alternatives;
        for (const ffsearch::SAlternative& given : clause) {
            const STerm& term = given.term;
            SAlternative alternative;
            alternative.negated = given.negated;
            SAtom& atom = alternative.atom;
            atom.kind = term.kind;
            atom.folded = FoldText(term.text);
            if (!term.column.empty()) {
                atom.column = ColumnOf(term.column);
                if (atom.column == kNoColumn) {
                    atom.column = static_cast<int>(m_columns.size());
                    m_columns.push_back(term.column);
                }
            }
            atom.hasLow = term.hasLow;
            atom.hasHigh = term.hasHigh;
            atom.lowOpen = term.lowOpen;
            atom.highOpen = term.highOpen;
            atom.low = term.low.value;
            atom.high = term.high.value;
            atom.unit = term.unit;
            alternatives.push_back(std::move(alternative));
        }
        m_clauses.push_back(std::move(alternatives));
    }
}

CTextMatcher::CTextMatcher(const std::vector<std::string>& terms, bool wholeWords)
    : CTextMatcher(LiteralQuery(terms), SMatchOptions{wholeWords, false}) {}

int CTextMatcher::ColumnOf(const std::string& name) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (SearchPlugin::CompareNoCase(name, m_columns[i]) == 0) return static_cast<int>(i);
    return kNoColumn;
}

bool CTextMatcher::Holds(const SAtom& atom, const SCellText& cell) const {
    if (atom.column == kNoColumn ? !cell.byDefault : cell.column != atom.column) return false;
    switch (atom.kind) {
        case STerm::EKind::Text: {
            const bool skipLinks = m_options.skipLinks && atom.column == kNoColumn;
            return AnyValue(cell.text, cell.isList, [&](std::string_view value) {
                return Occurs(value, atom.folded, m_options.wholeWords) && !(skipLinks && IsLink(value));
            });
        }
        case STerm::EKind::Exact:
            return AnyValue(cell.text, cell.isList,
                            [&](std::string_view value) { return IsWhole(value, atom.folded); });
        case STerm::EKind::Compare:
            break;
    }
    return AnyValue(cell.text, cell.isList, [&](std::string_view value) {
        SQuantity quantity;
        if (!ReadQuantity(value, quantity) || !UnitsAgree(atom.unit, quantity.unit)) return false;
        if (atom.hasLow) {
            const int order = CompareQuantities(quantity.value, atom.low);
            if (order < 0 || (order == 0 && atom.lowOpen)) return false;
        }
        if (atom.hasHigh) {
            const int order = CompareQuantities(quantity.value, atom.high);
            if (order > 0 || (order == 0 && atom.highOpen)) return false;
        }
        return true;
    });
}

bool CTextMatcher::Matches(const std::vector<SCellText>& cells) const {
    for (const std::vector<SAlternative>& clause : m_clauses) {
        bool holds = false;
        for (const SAlternative& alternative : clause) {
            bool found = false;
            for (const SCellText& cell : cells)
                if (Holds(alternative.atom, cell)) {
                    found = true;
                    break;
                }
            if (found != alternative.negated) {
                holds = true;
                break;
            }
        }
        if (!holds) return false;
    }
    return true;
}

int CTextMatcher::Relevance(const CCells& cells) const {
    static const char* const kNameColumns[] = {"Part Number", "Part Name", "Symbol"};
    int best = 0, sum = 0;
    for (const std::vector<SAlternative>& clause : m_clauses)
        for (const SAlternative& alternative : clause) {
            const SAtom& atom = alternative.atom;
            if (alternative.negated || atom.kind == STerm::EKind::Compare) continue;
            int score = 1;
            for (const auto& entry : cells) {
                const auto& column = entry.first;
                const auto& cell = entry.second;
                const bool inScope =
                    atom.column == kNoColumn ? !IsTechnicalColumn(column) : ColumnOf(column) == atom.column;
                if (!inScope) continue;
                const bool isName =
                    std::any_of(std::begin(kNameColumns), std::end(kNameColumns),
                                [&](const char* name) { return SearchPlugin::EqualsNoCase(column, name); });
                for (const std::string& value : cell.values) {
                    std::string_view name = value;
                    // A symbol reference "Partition:name.ext" is also its bare name.
                    const std::size_t colon = name.rfind(':');
                    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
                    const std::size_t dot = name.rfind('.');
                    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
                    if (isName && (IsWhole(value, atom.folded) || IsWhole(name, atom.folded))) score = 3;
                    if (score < 2 && Occurs(value, atom.folded, true)) score = 2;
                }
            }
            best = std::max(best, score);
            sum += score;
        }
    return best * 1000 + std::min(sum, 999);
}

std::vector<std::size_t> CTextMatcher::MatchingCells(const std::vector<SCellText>& cells) const {
    std::vector<std::size_t> matching;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        bool holds = false;
        for (const std::vector<SAlternative>& clause : m_clauses)
            for (const SAlternative& alternative : clause)
                holds = holds || (!alternative.negated && Holds(alternative.atom, cells[i]));
        if (holds) matching.push_back(i);
    }
    return matching;
}

std::optional<std::vector<std::string>> CTextMatcher::RequiredTexts() const {
    // A clause of one alternative must hold in every matching row. Only a text term that is not
    // negated then needs its text inside a value; OR, NOT, "=" and comparisons say nothing here.
    std::vector<std::string> texts;
    for (const std::vector<SAlternative>& clause : m_clauses)
        if (clause.size() == 1 && !clause[0].negated && clause[0].atom.kind == STerm::EKind::Text)
            texts.push_back(clause[0].atom.folded);
    return texts;
}

}  // namespace ffsearch
