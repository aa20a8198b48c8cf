#pragma once

#include <string>
#include <vector>

#include "tools/ffsearch/ResultModel.h"
#include <ffsearch/host/CaseInsensitive.h>

namespace ffsearch {

// CTextMatcher decides whether a row matches the free-form search text: every word must occur,
// ignoring ASCII letter case, inside some value of one of the searched columns. No words match
// every row. A plain value.
class CTextMatcher final {
public:
    explicit CTextMatcher(const std::vector<std::string>& words);

    bool Matches(const CCells& cells, const SearchPlugin::CNameSet& searchedColumns) const;

private:
    std::vector<std::string> m_words;  // folded to lower case
};

}  // namespace ffsearch
