#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/ffsearch/CentralLibrary.h"
#include "tools/ffsearch/DataSourceSearch.h"
#include "tools/ffsearch/Options.h"
#include "tools/ffsearch/RowIndex.h"

namespace ffsearch {

// SIndexPlace is where the index of a library's rows is kept and the key it must have been made
// with: the tool and its version, and every option that changes the rows the providers give.
struct SIndexPlace {
    std::string path;
    std::string key;
};

// IndexPlace gives the place of the index for `options`: a file named after the key's hash in the
// folder "ffsearch" of the user's cache folder ($XDG_CACHE_HOME when it is an absolute path, else
// $HOME/.cache), made (mode 0700) when missing. Nothing when there is no such folder, it cannot
// be made, or it is on the network file system that holds the library.
std::optional<SIndexPlace> IndexPlace(const SOptions& options);

// CIndexedSearch searches the data sources of one search command through the index when it is
// valid for all of them, else through their providers, recording the rows for a new index that
// Finish puts in place after the answer. A damaged index found during the search is removed and a
// full pass answers instead. Borrows `options`. One thread.
class CIndexedSearch final {
public:
    // `usable` false: neither read nor make an index. Nor is one used for a library or search
    // database on a server, which has no files to stamp, or with a row limit (-m, --limit), whose
    // search ends early. `library` is the one the providers were made from.
    CIndexedSearch(const SOptions& options, const std::vector<SSearchPlan>& plans, bool usable,
                   const CCentralLibrary& library);

    // Search searches one data source, as SearchDataSource does.
    SSearchOutcome Search(const SSearchPlan& plan, const CTextMatcher& matcher, IResultWriter& writer,
                          IRowProgress& progress);

    // Serves tells whether the search goes through this object: it answers from an index or
    // records one.
    bool Serves() const { return m_index != nullptr || m_builder != nullptr; }

    // Finish keeps the index that the search recorded, unless `keep` is false (the search gave
    // warnings that an answer from the index would not repeat).
    void Finish(bool keep);

private:
    const SOptions& m_options;
    std::optional<SIndexPlace> m_place;
    std::unique_ptr<CRowIndex> m_index;
    std::unique_ptr<CRowIndexBuilder> m_builder;
};

}  // namespace ffsearch
