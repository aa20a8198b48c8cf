#pragma once

#include <functional>
#include <future>
#include <map>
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

// CIndexedSearch is the index of rows in one search command. Made before the library is opened, it
// opens the index when the options allow one and it is valid (every file it was made from
// unchanged); a valid index of a library that opened without a warning answers alone, from what it
// holds of the library and its configuration, so that the library is opened only when the index
// is missing, stale, or lacks what the search asks for. Otherwise Prepare decides, once the plans
// are made from the library: the index answers if it holds every data source, else the pass
// records the rows for a new index that Finish puts in place after the answer. A damaged index
// found during the search is removed and the providers answer the rest. Borrows `options`. One
// thread, but for the recorders that the builder gives and the thread of its own that stamps the
// symbol folders.
class CIndexedSearch final {
public:
    // FOpen gives the data source of a plan made from the index alone, opening the library; it
    // throws when it cannot.
    using FOpen = std::function<CHostDataSource&(const SSearchPlan& plan)>;

    // No index serves a library or search database on a server, which has no files to stamp, nor a
    // search with a row limit (-m, --limit), which ends early.
    CIndexedSearch(const SOptions& options, FOpen open);

    // Alone gives what a valid index holds of a library that opened without a warning, or null.
    const SIndexedLibrary* Alone() const;
    // Configuration gives what the index holds of the configuration of `dataSource`, or null.
    const SSourceConfiguration* Configuration(const SDataSourceName& dataSource) const;

    // Prepare readies the search of `plans`, made from `library`: the index answers it if it holds
    // each of them, else the rows of the pass are recorded, through as many as `recorders` threads
    // at once. `usable` false: neither answer nor record. `clean`: the library opened without a
    // warning.
    void Prepare(const std::vector<SSearchPlan>& plans, bool usable, const CCentralLibrary& library,
                 bool clean, std::size_t recorders);

    // Answers tells whether the index answers the search (on one thread: reading it is faster than
    // any pass); Builder gives the builder that records the pass, or null.
    bool Answers() const { return m_index != nullptr; }
    CRowIndexBuilder* Builder() const { return m_builder.get(); }

    // Search searches the data source of `plan`, the one at `position` among those of the search,
    // as SearchDataSource does: from the index when it answers, else through the providers.
    SSearchOutcome Search(const SSearchPlan& plan, std::size_t position, const CTextMatcher& matcher,
                          IResultWriter& writer, IRowProgress& progress);

    // Finish keeps the index that the search recorded, unless `keep` is false (the search gave
    // warnings that an answer from the index would not repeat).
    void Finish(bool keep);

private:
    const SOptions& m_options;
    FOpen m_open;
    std::optional<SIndexPlace> m_place;
    std::unique_ptr<CRowIndex> m_index;
    std::unique_ptr<CRowIndexBuilder> m_builder;
    CRowRecorder* m_recorder = nullptr;  // of the builder, for a search on this thread
    // Without a valid index the symbol folders are stamped on a thread of their own while the
    // library opens: by folder (absolute), as StampSymbolFolders gives them.
    std::future<std::map<std::string, std::vector<SFileStamp>>> m_symbolStamps;
    // The stamps of the library file, the search database and the configuration file, taken before
    // the library opened.
    std::vector<SFileStamp> m_namedStamps;
};

}  // namespace ffsearch
