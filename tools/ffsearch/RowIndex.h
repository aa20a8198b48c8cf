#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/ffsearch/FileStamps.h"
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

// SIndexedSource is what the index holds of one data source's search: the rows its provider gave
// (numbered from `firstRow`, `rows` of them), the columns the search found, and the columns of its
// rows (name and kind), into which the rows' cells point, in the order in which the rows first
// named them (the numbers the stored rows give them). Not copyable: rows point into `columns`.
struct SIndexedSource {
    std::string type;
    std::string name;
    long long firstRow = 0;
    std::size_t rows = 0;
    SearchPlugin::CNameSet found;
    SearchPlugin::CColumnSet columns;
    std::vector<SearchPlugin::CColumnSet::const_iterator> order;
    std::vector<std::vector<std::string>> dictionary;  // per column number: the values rows name by number
};

// CRowIndex is one index opened for reading: the rows that the providers gave on a full pass, in
// their order, with a trigram index of their text in FoldText form. The index file says what it
// holds (key, stamps of the library's files, data sources) and names its shards, files beside it
// that hold the rows in batches. Open gives it only when every file is whole (every page it reads
// is checked), of one generation, made for `key`, and every file the rows came from still has its
// stamp. Owns its connections. One thread.
class CRowIndex final {
public:
    // Open gives the index at `path`, or null when it is missing, damaged, foreign, made for another
    // key, or stale.
    static std::unique_ptr<CRowIndex> Open(const std::string& path, const std::string& key);
    ~CRowIndex();
    CRowIndex(const CRowIndex&) = delete;
    CRowIndex& operator=(const CRowIndex&) = delete;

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
};

// CRowIndexBuilder writes a new index while a full pass runs: per data source BeginSource, each row
// the provider gave (AddRow), EndSource; then Commit. The rows go in batches to shard files, each
// written on a thread of its own; Commit writes the index file under a name of its own and renames
// it to `path`, so that a reader sees the old index or the new one, whole, and removes the shards
// of the one it replaced. Several processes may build at once; the last rename wins. Past `maxBytes` the
// build is abandoned and nothing is kept. Only cells of the columns that `searched` names are
// indexed as text: those the matcher may look in. `files` are the stamps of every file the rows
// come from, taken before the pass. Owns its connection. One thread.
class CRowIndexBuilder final {
public:
    // Start gives a builder, or null when the file cannot be made.
    static std::unique_ptr<CRowIndexBuilder> Start(const std::string& path, const std::string& key,
                                                   std::vector<SFileStamp> files, unsigned long long maxBytes,
                                                   std::function<bool(const std::string&)> searched);
    ~CRowIndexBuilder();  // removes the file unless it was committed
    CRowIndexBuilder(const CRowIndexBuilder&) = delete;
    CRowIndexBuilder& operator=(const CRowIndexBuilder&) = delete;

    void BeginSource(const std::string& type, const std::string& name);
    void AddRow(const SearchPlugin::CRow& row);
    void EndSource(const SearchPlugin::CNameSet& found);

    // Abandon drops the index: nothing will be kept.
    void Abandon() { m_failed = true; }

    // Commit finishes the file and puts it in place; false when the build failed or was abandoned.
    bool Commit();

private:
    static constexpr std::size_t kBatchRows = 256;
    // Short values that repeat (a package, a maker, the place information) are stored once per data
    // source and named by number in the rows, up to these bounds (the bytes over all data sources).
    static constexpr std::size_t kDictionaryText = 64, kDictionaryValues = 1024, kDictionaryBytes = 4u << 20;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // DictionaryValue gives the number of `text` in the dictionary of `column`, adding it while
    // there is room; kNone when it is stored as it stands.
    std::size_t DictionaryValue(std::size_t column, const std::string& text);

    CRowIndexBuilder() = default;
    void Send();

    std::string m_path, m_key, m_generation;
    int m_lock = -1;  // the generation's lock file, held while the builder lives
    std::vector<SFileStamp> m_files;
    unsigned long long m_maxBytes = 0, m_bytes = 0;
    bool m_failed = false, m_committed = false;
    long long m_nextRow = 1;
    SIndexedSource m_source;                  // the one being written
    std::vector<std::string> m_columnNames;   // of m_source, by number
    std::vector<int> m_columnKinds;
    std::vector<bool> m_columnSearched;
    std::function<bool(const std::string&)> m_searched;
    std::unordered_map<const SearchPlugin::CColumn*, std::size_t> m_numbers;  // into m_columnNames
    std::vector<SIndexedSource> m_sources;    // those written
    std::vector<std::unique_ptr<CShard>> m_shards;
    std::size_t m_nextShard = 0;
    SPendingRows m_batch;                     // rows not yet handed to a shard
    std::string m_cells, m_searchedText;      // of the row being added, reused
    struct SDictionary {
        std::unordered_map<std::string, std::size_t> values;
        std::size_t hits = 0, misses = 0;  // since it was full
        bool given = false;                // up: the column's values are stored as they stand
    };
    std::vector<SDictionary> m_dictionaries;  // of m_source, by column
    std::size_t m_dictionaryBytes = 0;
};

}  // namespace ffsearch
