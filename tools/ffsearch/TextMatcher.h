#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ffsearch/ResultModel.h"
#include <ffsearch/host/CaseInsensitive.h>

namespace ffsearch {

// FoldText gives `text` in the form that matching compares: Unicode compatibility forms and case
// folded (NFKC case folding), so "Übungen" meets "übungen", the micro sign meets Greek mu and the
// ohm sign meets omega. An invalid UTF-8 byte is kept as U+FFFD.
std::string FoldText(const std::string& text);

// CTextMatcher decides whether a row matches the free-form search terms: every term must occur,
// compared in FoldText form, inside some value of one of the searched columns. A term is matched
// as it stands, blanks included (a quoted phrase is one term). With `wholeWords` an occurrence
// counts only where no letter, digit, mark or '_' touches it on either side. No terms match every
// row. A plain value.
class CTextMatcher final {
public:
    // SCellText is one cell as a provider delivered it: plain text, or multi-value text when
    // `isList`, whose values are then matched one by one.
    struct SCellText {
        std::string_view text;
        bool isList = false;
    };

    CTextMatcher(const std::vector<std::string>& terms, bool wholeWords);

    // Matches looks in the cells of `searchedColumns`, or in every cell when it is null.
    bool Matches(const CCells& cells, const SearchPlugin::CNameSet* searchedColumns) const;

    // Matches looks in every one of `cells`, undecoded; it copies no text that is ASCII.
    bool Matches(const std::vector<SCellText>& cells) const;

    // RequiredTexts gives texts in FoldText form that some cell of every row it matches holds in
    // FoldText form (an index may offer only the rows that hold them all), or nothing when it
    // cannot say. Empty: every row may match.
    std::optional<std::vector<std::string>> RequiredTexts() const { return m_terms; }

private:
    bool Occurs(std::string_view value, const std::string& term) const;
    bool OccursInList(std::string_view text, const std::string& term) const;

    std::vector<std::string> m_terms;  // in FoldText form
    bool m_wholeWords;
};

}  // namespace ffsearch
