#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ffsearch/Query.h"
#include "tools/ffsearch/ResultModel.h"

namespace ffsearch {

// FoldText gives `text` in the form that matching compares: Unicode compatibility forms and case
// folded (NFKC case folding), so "Übungen" meets "übungen", the micro sign meets Greek mu and the
// ohm sign meets omega. An invalid UTF-8 byte is kept as U+FFFD.
std::string FoldText(const std::string& text);

// STechnicalColumn names a column of machine data that a term without a column skips by default.
struct STechnicalColumn {
    const char* name;
    const char* holds;
};

// TechnicalColumns lists them: the pin list, the timestamp, heights and spaces, the place
// information and the duplicate marker. Besides these, values that are links are skipped.
const std::vector<STechnicalColumn>& TechnicalColumns();

// IsTechnicalColumn tells whether `name` (in any letter case) is one of TechnicalColumns().
bool IsTechnicalColumn(const std::string& name);

// IsLink tells whether `value` is a link: a URL scheme and "://" ("https://x/ds.pdf") or "www.".
bool IsLink(std::string_view value);

// SMatchOptions: with `wholeWords` an occurrence counts only at word boundaries (see
// CTextMatcher); with `skipLinks` a term without a column does not look in values that are links.
struct SMatchOptions {
    bool wholeWords = false;
    bool skipLinks = false;
};

// CTextMatcher decides whether a row matches a query (Query.h). A term without a column looks in
// the cells marked `byDefault`, a term with one in the cells of that column (its name compared
// without letter case), whatever they hold. Text is compared in FoldText form: a phrase as it
// stands, blanks included, anywhere inside a value, or (Exact) as the whole value; a comparison
// holds for a value that reads as a quantity (ReadQuantity) in an agreeing unit within the
// bounds. A list cell is looked at value by value. With whole words, no word character may touch
// an occurrence on either side, where letters, marks and digits are word characters and a letter
// beside a digit is a boundary too: "32.768kHz" holds the words "32", "768" and "kHz",
// "Amplifier_Operational" holds "Amplifier". An empty query matches every row. A plain value.
class CTextMatcher final {
public:
    static constexpr int kNoColumn = -1;

    // SCellText is one cell as a provider delivered it: plain text, or multi-value text when
    // `isList`; `column` is ColumnOf its column's name.
    struct SCellText {
        std::string_view text;
        bool isList = false;
        int column = kNoColumn;
        bool byDefault = true;
    };

    CTextMatcher(const SQuery& query, const SMatchOptions& options);
    // Every one of `terms` must occur, as it stands, in a cell searched by default.
    CTextMatcher(const std::vector<std::string>& terms, bool wholeWords);

    // Columns gives the columns that the query names, each once, in the letter case first written.
    const std::vector<std::string>& Columns() const { return m_columns; }

    // ColumnOf gives the index in Columns() of `name`, kNoColumn when the query names no such column.
    int ColumnOf(const std::string& name) const;

    bool Matches(const std::vector<SCellText>& cells) const;

    // MatchingCells gives the indices of the cells in which a term that is not negated holds, for a
    // row that Matches; it says where a row matched.
    std::vector<std::size_t> MatchingCells(const std::vector<SCellText>& cells) const;

    // RequiredTexts gives texts in FoldText form that some cell of every row it matches holds in
    // FoldText form, in some value (an index may offer only the rows that hold them all): those of
    // the clauses that are one text term, not negated. Empty: every row may match.
    std::optional<std::vector<std::string>> RequiredTexts() const;

    // Relevance grades how well a matching row's decoded `cells` answer the query's text terms that
    // are not negated: a term scores 3 where it is a whole value of Part Number, Part Name or Symbol
    // (or a symbol's name without its partition and extension), 2 where it occurs as a whole word,
    // 1 otherwise. Gives 1000 times the best score plus the sum of the scores (at most 999); 0 for a
    // query without such terms.
    int Relevance(const CCells& cells) const;

    struct SAtom;
    struct SAlternative;

private:
    bool Holds(const SAtom& atom, const SCellText& cell) const;

    std::vector<std::vector<SAlternative>> m_clauses;
    std::vector<std::string> m_columns;
    SMatchOptions m_options;
};

// The compiled form of a query's term and alternative.
struct CTextMatcher::SAtom {
    STerm::EKind kind = STerm::EKind::Text;
    std::string folded;  // the text in FoldText form
    int column = kNoColumn;
    bool hasLow = false, hasHigh = false, lowOpen = false, highOpen = false;
    double low = 0, high = 0;
    EUnit unit = EUnit::None;
};

struct CTextMatcher::SAlternative {
    bool negated = false;
    SAtom atom;
};

}  // namespace ffsearch
