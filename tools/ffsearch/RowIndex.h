#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/ffsearch/DataSourceChoice.h"
#include "tools/ffsearch/FileStamps.h"
#include "tools/ffsearch/SourceConfiguration.h"
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/ColumnSet.h>

namespace ffsearch {

class CShard;

// SPendingRows are rows on their way from a builder to one of its shards: their numbers and, per
// row, its cells as stored and the text of its searched cells, each as PutText wrote it.
struct SPendingRows {
    std::vector<long long> ids;
    std::string bytes;
};

// SIndexedSource is what the index holds of one data source's search: its configuration, the rows
// its provider gave (numbered from `firstRow`, `rows` of them, in the shards [firstShard, firstShard
// + shards)), the columns the search found, and the columns of its rows (name and kind), into which
// the rows' cells point, in the order in which the rows first named them (the numbers the stored
// rows give them). Not copyable: rows point into `columns`.
struct SIndexedSource : SSourceConfiguration {
    long long firstRow = 0;
    std::size_t rows = 0;
    std::size_t firstShard = 0, shards = 0;
    SearchPlugin::CNameSet found;
    SearchPlugin::CColumnSet columns;
    std::vector<SearchPlugin::CColumnSet::const_iterator> order;
    std::vector<std::vector<std::string>> dictionary;  // per column number: the values rows name by number
};

// SIndexedLibrary is what the index holds of the library beside its rows: every data source that the
// library lists, in the order of its data source objects, and whether it opened without a warning
// (then a search that the index answers needs nothing else of it).
struct SIndexedLibrary {
    std::vector<SDataSourceName> dataSources;
    bool clean = false;
};

// CRowIndex is one index opened for reading: the rows that the providers gave on a full pass, in
// their order, with a trigram index of their text in FoldText form. The index file says what it
// holds (key, stamps of the library's files, the library's data sources, those searched) and names
// its shards, files beside it that hold the rows. Open gives it only when every file is whole
// (every page it reads is checked), of one generation, made for `key`, and every file the rows came
// from still has its stamp. Owns its connections. One thread.
class CRowIndex final {
public:
    // Open gives the index at `path`, or null when it is missing, damaged, foreign, made for another
    // key, or stale.
    static std::unique_ptr<CRowIndex> Open(const std::string& path, const std::string& key);
    ~CRowIndex();
    CRowIndex(const CRowIndex&) = delete;
    CRowIndex& operator=(const CRowIndex&) = delete;

    // Library gives what the index holds of the library itself.
    const SIndexedLibrary& Library() const { return m_library; }

    // Find gives the data source `type`:`name`, or null when the index holds none.
    const SIndexedSource* Find(const std::string& type, const std::string& name) const;

    // ForEachCandidate hands to `take`, in provider order, every row of `source` that holds, in the
    // FoldText form of one of its cells, each of `required` (texts in FoldText form); with no
    // `required`, every row. Rows are read a stretch at a time; each row's cells point into
    // `source.columns`, valid during the call. Gives false when it found the index damaged: the rows
    // handed over so far were whole, and the rest is not to be had from the index.
    bool ForEachCandidate(const SIndexedSource& source, const std::optional<std::vector<std::string>>& required,
                          const std::function<void(const SearchPlugin::CRow&)>& take) const;

private:
    CRowIndex() = default;
    // ReadRow reads the row in the cells column (1) of `statement`'s current result.
    static bool ReadRow(const SIndexedSource& source, sqlite3_stmt* statement, SearchPlugin::CRow& row);

    sqlite3* m_db = nullptr;              // the index file: what it holds and where its rows are
    std::vector<sqlite3*> m_shards;       // the files that hold the rows
    std::vector<SIndexedSource> m_sources;
    SIndexedLibrary m_library;
};

class CRowIndexBuilder;

// CRowRecorder records for a CRowIndexBuilder the rows of the data sources that one thread searches,
// one after another: per data source BeginSource, each row the provider gave (AddRow), EndSource.
// It numbers the rows, stores their cells, and hands them in batches to shards of its own, which
// write them on threads of their own. Owned by its builder; one thread at a time.
class CRowRecorder final {
public:
    ~CRowRecorder();
    CRowRecorder(const CRowRecorder&) = delete;
    CRowRecorder& operator=(const CRowRecorder&) = delete;

    // BeginSource begins the rows of `source`, the data source at `position` among those searched.
    void BeginSource(const SSourceConfiguration& source, std::size_t position);
    void AddRow(const SearchPlugin::CRow& row);
    void EndSource(const SearchPlugin::CNameSet& found);

    // Abandon drops the whole index: nothing will be kept.
    void Abandon();

    // Done tells that no data source follows: the shards complete their files now, while other
    // recorders may still be at work.
    void Done();

private:
    friend class CRowIndexBuilder;
    CRowRecorder(CRowIndexBuilder& builder, std::size_t firstShard, std::vector<CShard*> shards, long long firstRow);

    static constexpr std::size_t kBatchRows = 256;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // DictionaryValue gives the number of `text` in the dictionary of `column`, adding it while
    // there is room; kNone when it is stored as it stands.
    std::size_t DictionaryValue(std::size_t column, const std::string& text);
    void Send();

    CRowIndexBuilder& m_builder;
    const std::size_t m_firstShard;     // the number of m_shards[0] among the index's shards
    const std::vector<CShard*> m_shards;  // owned by the builder
    std::size_t m_nextShard = 0;
    long long m_nextRow;
    std::size_t m_position = 0;
    SIndexedSource m_source;                  // the one being written
    std::vector<std::string> m_columnNames;   // of m_source, by number
    std::vector<int> m_columnKinds;
    std::vector<bool> m_columnSearched;
    std::unordered_map<const SearchPlugin::CColumn*, std::size_t> m_numbers;  // into m_columnNames
    SPendingRows m_batch;                     // rows not yet handed to a shard
    unsigned long long m_batchBytes = 0;      // what they take in the index
    std::string m_cells, m_searchedText;      // of the row being added, reused
    struct SDictionary {
        std::unordered_map<std::string, std::size_t> values;
        std::size_t hits = 0, misses = 0;  // since it was full
        bool given = false;                // up: the column's values are stored as they stand
    };
    std::vector<SDictionary> m_dictionaries;  // of m_source, by column
};

// CRowIndexBuilder writes a new index while a full pass runs: each thread that searches records its
// data sources' rows through a recorder of its own (NewRecorder); then Commit, once they are done.
// The rows go to shard files, each written on a thread of its own; Commit writes the index file
// under a name of its own and renames it to `path`, so that a reader sees the old index or the new
// one, whole, and removes the shards of the one it replaced. Several processes may build at once;
// the last rename wins. Past `maxBytes` the build is abandoned and nothing is kept, nor is an index
// that lacks any of the `sources` data sources searched. Only cells of the columns that `searched`
// names are indexed as text: those the matcher may look in. `files` are the stamps of every file
// the rows come from, taken before the pass. Owns its connections and recorders. NewRecorder and
// what recorders do may come from any thread; the rest from one.
class CRowIndexBuilder final {
public:
    // Start gives a builder for about `recorders` recorders at once, or null when the files cannot
    // be made.
    static std::unique_ptr<CRowIndexBuilder> Start(const std::string& path, const std::string& key,
                                                   std::vector<SFileStamp> files, SIndexedLibrary library,
                                                   unsigned long long maxBytes,
                                                   std::function<bool(const std::string&)> searched,
                                                   std::size_t sources, std::size_t recorders = 1);
    ~CRowIndexBuilder();  // removes the files unless they were committed
    CRowIndexBuilder(const CRowIndexBuilder&) = delete;
    CRowIndexBuilder& operator=(const CRowIndexBuilder&) = delete;

    // NewRecorder gives a recorder for the calling thread, which the builder keeps.
    CRowRecorder& NewRecorder();

    // Abandon drops the index: nothing will be kept.
    void Abandon() { m_failed = true; }

    // Commit finishes the files and puts the index in place; false when the build failed or was
    // abandoned. REQUIRES: no recorder is in use.
    bool Commit();

private:
    friend class CRowRecorder;
    // Short values that repeat (a package, a maker, the place information) are stored once per data
    // source and named by number in the rows, up to these bounds (the bytes over all data sources).
    static constexpr std::size_t kDictionaryText = 64, kDictionaryValues = 1024, kDictionaryBytes = 4u << 20;
    // Each recorder numbers its rows from a range of its own.
    static constexpr int kRowBits = 40;

    CRowIndexBuilder() = default;
    // Added (by a recorder) takes `bytes` more; false once the build is over its bound or failed.
    bool Added(unsigned long long bytes);
    // Ended takes a data source's record from a recorder.
    void Ended(std::size_t position, SIndexedSource source);

    std::string m_path, m_key, m_generation;
    int m_lock = -1;  // the generation's lock file, held while the builder lives
    std::vector<SFileStamp> m_files;
    SIndexedLibrary m_library;
    unsigned long long m_maxBytes = 0;
    std::size_t m_expected = 0;        // data sources to be recorded
    std::size_t m_shardsPerRecorder = 1;
    std::function<bool(const std::string&)> m_searched;  // called by recorders; must be thread-safe
    std::atomic<bool> m_failed{false};
    std::atomic<unsigned long long> m_bytes{0};
    std::atomic<std::size_t> m_dictionaryBytes{0};
    bool m_committed = false;
    std::mutex m_mutex;
    // Guarded by m_mutex: the recorders and their shards, and the data sources recorded.
    std::vector<std::unique_ptr<CShard>> m_shards;
    std::vector<std::unique_ptr<CRowRecorder>> m_recorders;
    std::vector<std::pair<std::size_t, SIndexedSource>> m_sources;  // by position among those searched
};

}  // namespace ffsearch
