#include "tools/ffsearch/RowIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "tools/ffsearch/ChecksumVfs.h"
#include "tools/ffsearch/DisplayText.h"
#include "tools/ffsearch/TextMatcher.h"
#include "tools/ffsearch/Varint.h"
#include <ffsearch/host/MultiValue.h>

namespace ffsearch {
namespace {

// Raised whenever what the file holds changes shape, so that an older tool's index is foreign.
constexpr int kFormat = 4;

void PutNames(std::string& blob, const std::vector<std::string>& names) {
    PutVarint(blob, names.size());
    for (const std::string& name : names) PutText(blob, name);
}

void PutNames(std::string& blob, const SearchPlugin::CNameSet& names) {
    PutNames(blob, std::vector<std::string>(names.begin(), names.end()));
}

std::vector<std::string> ReadNames(CVarintReader& reader) {
    std::vector<std::string> names;
    for (unsigned long long n = reader.Number(); n > 0 && !reader.Failed(); --n) names.push_back(reader.Text());
    return names;
}

SearchPlugin::CNameSet ReadNameSet(CVarintReader& reader) {
    const std::vector<std::string> names = ReadNames(reader);
    return SearchPlugin::CNameSet(names.begin(), names.end());
}

std::string SourcesBlob(const std::vector<std::pair<std::size_t, SIndexedSource>>& sources) {
    std::string blob;
    PutVarint(blob, sources.size());
    for (const auto& [position, source] : sources) {
        PutText(blob, source.type);
        PutText(blob, source.name);
        PutNames(blob, source.loadedColumns);
        PutNames(blob, source.listColumns);
        PutNames(blob, source.configured);
        PutVarint(blob, static_cast<unsigned long long>(source.firstRow));
        PutVarint(blob, source.rows);
        PutVarint(blob, source.firstShard);
        PutVarint(blob, source.shards);
        PutNames(blob, source.found);
        PutVarint(blob, source.order.size());
        for (std::size_t number = 0; number < source.order.size(); ++number) {
            PutText(blob, source.order[number]->first);
            PutVarint(blob, static_cast<unsigned long long>(source.order[number]->second));
            const auto& values = number < source.dictionary.size() ? source.dictionary[number] : std::vector<std::string>();
            PutNames(blob, values);
        }
    }
    return blob;
}

// ReadSources reads what SourcesBlob wrote, for an index of `shards` shards.
bool ReadSources(CVarintReader& reader, std::size_t shards, std::vector<SIndexedSource>& sources) {
    const unsigned long long count = reader.Number();
    for (unsigned long long i = 0; i < count && !reader.Failed(); ++i) {
        SIndexedSource source;
        source.type = reader.Text();
        source.name = reader.Text();
        source.loadedColumns = ReadNames(reader);
        source.loaded.insert(source.loadedColumns.begin(), source.loadedColumns.end());
        source.listColumns = ReadNameSet(reader);
        source.configured = ReadNameSet(reader);
        source.firstRow = static_cast<long long>(reader.Number());
        source.rows = static_cast<std::size_t>(reader.Number());
        source.firstShard = static_cast<std::size_t>(reader.Number());
        source.shards = static_cast<std::size_t>(reader.Number());
        source.found = ReadNameSet(reader);
        for (unsigned long long n = reader.Number(); n > 0 && !reader.Failed(); --n) {
            std::string name = reader.Text();
            const int kind = static_cast<int>(reader.Number());
            source.order.push_back(source.columns.emplace(std::move(name), kind).first);
            source.dictionary.push_back(ReadNames(reader));
        }
        // A column named twice would leave the rows' numbers pointing at the wrong names.
        if (source.order.size() != source.columns.size()) return false;
        if (source.shards == 0 || source.firstShard > shards || shards - source.firstShard < source.shards)
            return false;
        sources.push_back(std::move(source));
    }
    return !reader.Failed();
}

std::string LibraryBlob(const SIndexedLibrary& library) {
    std::string blob;
    PutVarint(blob, library.clean ? 1 : 0);
    PutVarint(blob, library.dataSources.size());
    for (const SDataSourceName& dataSource : library.dataSources) {
        PutText(blob, dataSource.type);
        PutText(blob, dataSource.name);
    }
    return blob;
}

bool ReadLibrary(CVarintReader& reader, SIndexedLibrary& library) {
    library.clean = reader.Number() != 0;
    for (unsigned long long n = reader.Number(); n > 0 && !reader.Failed(); --n) {
        SDataSourceName dataSource;
        dataSource.type = reader.Text();
        dataSource.name = reader.Text();
        library.dataSources.push_back(std::move(dataSource));
    }
    return reader.AtEnd();
}

// CStatement is one prepared statement, finalized when it goes.
class CStatement final {
public:
    CStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~CStatement() { sqlite3_finalize(m_statement); }
    CStatement(CStatement&& other) noexcept : m_statement(other.m_statement) { other.m_statement = nullptr; }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;
    sqlite3_stmt* get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// TrigramQuery gives the FTS5 query that every row holding all of `texts` matches: each text's
// trigrams (of code points, as the trigram tokenizer makes them), all required. Texts shorter than
// three code points say nothing to a trigram index and are left out; empty when none is left.
std::string TrigramQuery(const std::vector<std::string>& texts) {
    std::string query;
    for (const std::string& text : texts) {
        std::vector<std::size_t> starts;  // of the code points
        for (std::size_t i = 0; i < text.size(); ++i)
            if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) starts.push_back(i);
        starts.push_back(text.size());
        for (std::size_t i = 0; i + 3 < starts.size(); ++i) {
            const std::string trigram = text.substr(starts[i], starts[i + 3] - starts[i]);
            query += query.empty() ? "\"" : " AND \"";
            for (char c : trigram) query += c == '"' ? std::string("\"\"") : std::string(1, c);
            query += '"';
        }
    }
    return query;
}

// AddSearchText appends to `out` the FoldText form of a cell, and of each of its values when it
// holds several, so that whatever the matcher finds in the cell is a part of `out`. Text that is not
// UTF-8 is read as Windows-1252 first, as the search reads it. Values without an escape are pieces
// of the cell's text between delimiters, which folding never joins to their neighbours: their text
// is there already.
void AddSearchText(const std::string& given, std::string& out) {
    const std::string converted = IsUtf8(given) ? std::string() : Windows1252ToUtf8(given);
    const std::string& text = converted.empty() ? given : converted;
    out += FoldText(text);
    out += '\n';
    if (text.empty() || text.front() != SearchPlugin::CDelimiters::kDelimiter ||
        text.find(SearchPlugin::CDelimiters::kEscape) == std::string::npos)
        return;
    for (const std::string& value : SearchPlugin::CMultiValueParser::ToStringVector(text)) {
        out += FoldText(value);
        out += '\n';
    }
}

// IsWhole tells whether the database's file is as long as its pages say: a truncated file is
// damaged even where no page a search reads is missing.
bool IsWhole(sqlite3* db) {
    sqlite3_file* file = nullptr;
    sqlite3_int64 size = -1;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return false;
    CStatement count(db, "PRAGMA page_count"), pageSize(db, "PRAGMA page_size");
    if (!count || !pageSize || sqlite3_step(count.get()) != SQLITE_ROW || sqlite3_step(pageSize.get()) != SQLITE_ROW)
        return false;
    return size > 0 && sqlite3_column_int64(count.get(), 0) * sqlite3_column_int64(pageSize.get(), 0) == size;
}

// OpenImmutable opens a finished index file for reading through the checksum VFS: never written
// once it has its name, so read without locks. Null when it does not open or is not whole.
sqlite3* OpenImmutable(const std::string& path) {
    sqlite3* db = nullptr;
    const std::string uri = "file:" + path + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, ChecksumVfsName()) != SQLITE_OK ||
        !IsWhole(db)) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

// OpenNew makes a new index file at `path` (which must not exist) with checksummed pages of
// `pageSize` bytes and without a journal: a file that is not renamed into place is never read.
sqlite3* OpenNew(const std::string& path, int pageSize = 4096) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE;
    int reserve = kChecksumReserve;
    if (sqlite3_open_v2(path.c_str(), &db, flags, ChecksumVfsName()) != SQLITE_OK ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve) != SQLITE_OK ||
        sqlite3_exec(db,
                     ("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
                      "PRAGMA page_size=" + std::to_string(pageSize) + "; PRAGMA cache_size=-8000;")
                         .c_str(),
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

// An index has at most this many shards: a few per thread that searched.
constexpr int kMostShards = 1024;

// ShardPath names the shard `number` of the index generation `generation`.
std::string ShardPath(const std::string& path, const std::string& generation, int number) {
    return path + "." + generation + "." + std::to_string(number);
}

}  // namespace

// CShard writes one shard file of a new index on a thread of its own: the rows it is given, and
// the trigram index of their text. Batches wait in a short queue, so a pass is held back rather
// than memory filled when the shard falls behind.
class CShard final {
public:
    explicit CShard(const std::string& path) : m_path(path), m_db(OpenNew(path)) {
        m_ok = m_db != nullptr &&
               sqlite3_exec(m_db,
                            "CREATE TABLE shard(generation TEXT);"
                            "CREATE TABLE rows(id INTEGER PRIMARY KEY, cells BLOB);"
                            "CREATE VIRTUAL TABLE text USING fts5(t, content='', detail='none', "
                            "tokenize='trigram case_sensitive 1');"
                            // Segments are merged once, at the end, rather than again and again.
                            "INSERT INTO text(text, rank) VALUES('automerge', 0);"
                            "BEGIN;",
                            nullptr, nullptr, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(m_db, "INSERT INTO rows(id, cells) VALUES(?1, ?2)", -1, &m_insertRow, nullptr) ==
                   SQLITE_OK &&
               sqlite3_prepare_v2(m_db, "INSERT INTO text(rowid, t) VALUES(?1, ?2)", -1, &m_insertText, nullptr) ==
                   SQLITE_OK;
        m_thread = std::thread([this] { Work(); });
    }

    ~CShard() {
        Stop();
        Wait();
        sqlite3_finalize(m_insertRow);
        sqlite3_finalize(m_insertText);
        sqlite3_close_v2(m_db);
    }

    void Add(SPendingRows batch) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_space.wait(lock, [this] { return m_queue.size() < kQueued || m_closing; });
        if (m_closing) return;
        m_queue.push_back(std::move(batch));
        m_ready.notify_one();
    }

    // Finish has the worker complete the file as a shard of `generation` once its queue is written
    // (so the shards finish side by side); Stop has it drop the rest. Wait waits for the worker and
    // gives whether every row is in the completed file.
    void Finish(const std::string& generation) { Close(generation); }
    void Stop() { Close(std::string()); }
    bool Wait() {
        if (m_thread.joinable()) m_thread.join();
        return m_ok && m_finished;
    }

    const std::string& Path() const { return m_path; }

private:
    static constexpr std::size_t kQueued = 4;

    void Close(const std::string& generation) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closing) return;
        m_closing = true;
        m_generation = generation;
        if (generation.empty()) m_queue.clear();
        m_ready.notify_one();
        m_space.notify_all();
    }

    // Complete marks the file as a shard of m_generation, merges its trigram index and closes it.
    void Complete() {
        const std::string sql = "INSERT INTO shard VALUES('" + m_generation +
                                "'); INSERT INTO text(text) VALUES('optimize'); COMMIT;";
        m_ok = m_ok && sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_finalize(m_insertRow);
        sqlite3_finalize(m_insertText);
        m_insertRow = m_insertText = nullptr;
        m_ok = sqlite3_close(m_db) == SQLITE_OK && m_ok;
        m_db = nullptr;
        m_finished = true;
    }

    void Work() {
        std::string text;
        for (;;) {
            SPendingRows batch;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_queue.empty() || m_closing; });
                if (m_queue.empty()) {
                    if (!m_generation.empty() && m_db != nullptr) {
                        lock.unlock();
                        Complete();
                    }
                    return;
                }
                batch = std::move(m_queue.front());
                m_queue.pop_front();
                m_space.notify_one();
            }
            CVarintReader rows(batch.bytes.data(), batch.bytes.size());
            for (const long long id : batch.ids) {
                if (!m_ok) break;
                const std::string_view stored = rows.View(), searched = rows.View();
                text.clear();
                CVarintReader cells(searched.data(), searched.size());
                while (!cells.AtEnd() && !cells.Failed()) AddSearchText(cells.Text(), text);
                sqlite3_bind_int64(m_insertRow, 1, id);
                sqlite3_bind_blob(m_insertRow, 2, stored.data(), static_cast<int>(stored.size()), SQLITE_STATIC);
                sqlite3_bind_int64(m_insertText, 1, id);
                sqlite3_bind_text(m_insertText, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
                m_ok = !rows.Failed() && sqlite3_step(m_insertRow) == SQLITE_DONE &&
                       sqlite3_step(m_insertText) == SQLITE_DONE;
                sqlite3_reset(m_insertRow);
                sqlite3_reset(m_insertText);
            }
        }
    }

    const std::string m_path;
    sqlite3* m_db;
    sqlite3_stmt* m_insertRow = nullptr;
    sqlite3_stmt* m_insertText = nullptr;
    bool m_ok = false;  // written by the worker while it runs, read after it ended
    std::mutex m_mutex;
    std::condition_variable m_ready, m_space;
    std::deque<SPendingRows> m_queue;  // guarded by m_mutex, as are m_closing, m_generation
    bool m_closing = false;
    std::string m_generation;  // empty: the file is dropped
    bool m_finished = false;   // written by the worker, read after it ended
    std::thread m_thread;
};

namespace {

// GenerationOf gives the generation in the name of a file of the index named `prefix` + "." ...,
// or nothing for a file of another index.
std::string GenerationOf(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return std::string();
    const auto end = name.find('.', prefix.size());
    return end == std::string::npos ? std::string() : name.substr(prefix.size(), end - prefix.size());
}

// IsLive tells whether a builder holds the lock of `generation`, so that its files are in use.
bool IsLive(const std::string& path, const std::string& generation) {
    const int fd = ::open((path + "." + generation + ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// RemoveUnused removes the files of the generations of the index at `path` that neither the index
// file names nor a builder holds: replaced indexes and builders that ended early. Readers that
// opened such files keep them.
void RemoveUnused(const std::string& path, const std::string& generation) {
    std::string current;
    if (sqlite3* db = OpenImmutable(path)) {
        CStatement meta(db, "SELECT generation FROM meta");
        if (meta && sqlite3_step(meta.get()) == SQLITE_ROW && sqlite3_column_text(meta.get(), 0) != nullptr)
            current = reinterpret_cast<const char*>(sqlite3_column_text(meta.get(), 0));
        sqlite3_close_v2(db);
    }
    const auto slash = path.find_last_of('/');
    const std::string folder = path.substr(0, slash), prefix = path.substr(slash + 1) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::pair<std::string, std::string>> files;  // generation, name
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        std::string of = GenerationOf(name, prefix);
        if (!of.empty() && of != generation && of != current) files.emplace_back(std::move(of), name);
    }
    ::closedir(dir);
    std::map<std::string, bool> live;
    for (const auto& [of, name] : files) {
        const auto known = live.find(of);
        const bool held = known != live.end() ? known->second : (live[of] = IsLive(path, of));
        if (!held) ::unlink((folder + "/" + name).c_str());
    }
}

}  // namespace

// ---- reading

std::unique_ptr<CRowIndex> CRowIndex::Open(const std::string& path, const std::string& key) {
    std::unique_ptr<CRowIndex> index(new CRowIndex());
    index->m_db = OpenImmutable(path);
    if (index->m_db == nullptr) return nullptr;
    CStatement meta(index->m_db, "SELECT format, key, files, sources, generation, shards, library FROM meta");
    if (!meta || sqlite3_step(meta.get()) != SQLITE_ROW || sqlite3_column_int(meta.get(), 0) != kFormat)
        return nullptr;
    const char* storedKey = reinterpret_cast<const char*>(sqlite3_column_text(meta.get(), 1));
    if (storedKey == nullptr || key != storedKey) return nullptr;
    const char* generation = reinterpret_cast<const char*>(sqlite3_column_text(meta.get(), 4));
    const int shards = sqlite3_column_int(meta.get(), 5);
    if (generation == nullptr || shards < 1 || shards > kMostShards) return nullptr;
    CVarintReader sourceReader(sqlite3_column_blob(meta.get(), 3),
                               static_cast<std::size_t>(sqlite3_column_bytes(meta.get(), 3)));
    if (!ReadSources(sourceReader, static_cast<std::size_t>(shards), index->m_sources) || !sourceReader.AtEnd())
        return nullptr;
    CVarintReader libraryReader(sqlite3_column_blob(meta.get(), 6),
                                static_cast<std::size_t>(sqlite3_column_bytes(meta.get(), 6)));
    if (!ReadLibrary(libraryReader, index->m_library)) return nullptr;
    const void* files = sqlite3_column_blob(meta.get(), 2);
    if (files == nullptr || !StampsHold(std::string_view(static_cast<const char*>(files),
                                                         static_cast<std::size_t>(sqlite3_column_bytes(meta.get(), 2)))))
        return nullptr;
    // Each shard must be one of this generation, written whole.
    for (int number = 0; number < shards; ++number) {
        sqlite3* shard = OpenImmutable(ShardPath(path, generation, number));
        if (shard == nullptr) return nullptr;
        index->m_shards.push_back(shard);
        CStatement mark(shard, "SELECT generation FROM shard");
        const unsigned char* stored = mark && sqlite3_step(mark.get()) == SQLITE_ROW ? sqlite3_column_text(mark.get(), 0) : nullptr;
        if (stored == nullptr || std::string(reinterpret_cast<const char*>(stored)) != generation) return nullptr;
    }
    return index;
}

CRowIndex::~CRowIndex() {
    for (sqlite3* shard : m_shards) sqlite3_close_v2(shard);
    sqlite3_close_v2(m_db);
}

const SIndexedSource* CRowIndex::Find(const std::string& type, const std::string& name) const {
    for (const SIndexedSource& source : m_sources)
        if (source.type == type && source.name == name) return &source;
    return nullptr;
}

bool CRowIndex::ReadRow(const SIndexedSource& source, sqlite3_stmt* statement, SearchPlugin::CRow& row) {
    CVarintReader reader(sqlite3_column_blob(statement, 1), static_cast<std::size_t>(sqlite3_column_bytes(statement, 1)));
    const auto& columns = source.order;
    row.clear();
    for (unsigned long long cells = reader.Number(); cells > 0 && !reader.Failed(); --cells) {
        // A cell is its column's number, doubled, plus one when a number in the column's
        // dictionary follows rather than the text itself.
        const unsigned long long code = reader.Number(), column = code >> 1;
        if (column >= columns.size()) return false;
        if ((code & 1) == 0) {
            row.emplace(columns[column], reader.Text());
            continue;
        }
        const auto& values = source.dictionary[column];
        const unsigned long long value = reader.Number();
        if (value >= values.size()) return false;
        row.emplace(columns[column], values[value]);
    }
    return !reader.Failed() && reader.AtEnd();
}

bool CRowIndex::ForEachCandidate(const SIndexedSource& source,
                                 const std::optional<std::vector<std::string>>& required,
                                 const std::function<void(const SearchPlugin::CRow&)>& take) const {
    if (source.rows == 0) return true;
    const long long first = source.firstRow, last = source.firstRow + static_cast<long long>(source.rows) - 1;
    const std::vector<sqlite3*> shards(m_shards.begin() + static_cast<long>(source.firstShard),
                                       m_shards.begin() + static_cast<long>(source.firstShard + source.shards));
    // The candidates' numbers first, from each of its shards; with nothing required, every row.
    const std::string query = required ? TrigramQuery(*required) : std::string();
    std::vector<long long> ids;
    if (!query.empty()) {
        for (sqlite3* shard : shards) {
            CStatement select(shard, "SELECT rowid FROM text WHERE text MATCH ?3 AND rowid BETWEEN ?1 AND ?2");
            if (!select) return false;
            sqlite3_bind_int64(select.get(), 1, first);
            sqlite3_bind_int64(select.get(), 2, last);
            sqlite3_bind_text(select.get(), 3, query.c_str(), -1, SQLITE_TRANSIENT);
            int rc;
            while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(select.get(), 0));
            if (rc != SQLITE_DONE) return false;
        }
        std::sort(ids.begin(), ids.end());
    }
    const bool all = query.empty();
    const std::size_t count = all ? source.rows : ids.size();
    const auto id = [&](std::size_t i) { return all ? first + static_cast<long long>(i) : ids[i]; };
    // Then the rows, a stretch of candidates at a time, in order: a stretch of dense candidates is
    // read as a range from each shard, a sparse one row by row.
    std::vector<CStatement> ranges, points;
    for (sqlite3* shard : shards) {
        ranges.emplace_back(shard, "SELECT id, cells FROM rows WHERE id BETWEEN ?1 AND ?2");
        points.emplace_back(shard, "SELECT id, cells FROM rows WHERE id = ?1");
        if (!ranges.back() || !points.back()) return false;
    }
    constexpr std::size_t kStretch = 512;
    std::vector<std::pair<long long, SearchPlugin::CRow>> stretch;
    for (std::size_t from = 0; from < count; from += kStretch) {
        const std::size_t to = std::min(count, from + kStretch);
        const long long low = id(from), high = id(to - 1);
        stretch.clear();
        if (static_cast<unsigned long long>(high - low) < 4 * kStretch) {
            for (CStatement& range : ranges) {
                sqlite3_bind_int64(range.get(), 1, low);
                sqlite3_bind_int64(range.get(), 2, high);
                int rc;
                while ((rc = sqlite3_step(range.get())) == SQLITE_ROW) {
                    stretch.emplace_back(sqlite3_column_int64(range.get(), 0), SearchPlugin::CRow());
                    if (!ReadRow(source, range.get(), stretch.back().second)) return false;
                }
                sqlite3_reset(range.get());
                if (rc != SQLITE_DONE) return false;
            }
            std::sort(stretch.begin(), stretch.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        // The stretch's candidates in order, each found in the range read, else looked up.
        std::size_t at = 0;
        for (std::size_t i = from; i < to; ++i) {
            while (at < stretch.size() && stretch[at].first < id(i)) ++at;
            if (at < stretch.size() && stretch[at].first == id(i)) {
                take(stretch[at].second);
                continue;
            }
            SearchPlugin::CRow row;
            bool found = false;
            for (CStatement& point : points) {
                sqlite3_bind_int64(point.get(), 1, id(i));
                const int rc = sqlite3_step(point.get());
                if (rc == SQLITE_ROW) found = ReadRow(source, point.get(), row);
                sqlite3_reset(point.get());
                if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
                if (found || rc == SQLITE_ROW) break;
            }
            // A row that the index lists is in one shard.
            if (!found) return false;
            take(row);
        }
    }
    return true;
}

// ---- writing

std::unique_ptr<CRowIndexBuilder> CRowIndexBuilder::Start(const std::string& path, const std::string& key,
                                                          std::vector<SFileStamp> files, SIndexedLibrary library,
                                                          unsigned long long maxBytes,
                                                          std::function<bool(const std::string&)> searched,
                                                          std::size_t sources, std::size_t recorders) {
    std::unique_ptr<CRowIndexBuilder> builder(new CRowIndexBuilder());
    builder->m_path = path;
    builder->m_key = key;
    builder->m_files = std::move(files);
    builder->m_library = std::move(library);
    builder->m_maxBytes = maxBytes;
    builder->m_searched = std::move(searched);
    builder->m_expected = sources;
    std::random_device random;
    char generation[40];
    std::snprintf(generation, sizeof generation, "%ld-%08x%08x", static_cast<long>(::getpid()), random(), random());
    builder->m_generation = generation;
    // The generation's lock is held before any file of it exists, so that another builder's clean-up
    // leaves them alone; it appears under its name already held.
    const std::string lock = path + "." + generation + ".lock";
    builder->m_lock = ::open((lock + ".new").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (builder->m_lock < 0 || ::flock(builder->m_lock, LOCK_EX) != 0 ||
        ::rename((lock + ".new").c_str(), lock.c_str()) != 0) {
        ::unlink((lock + ".new").c_str());
        return nullptr;
    }
    // The searching threads take a core each; their shards share the others, up to four each.
    const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
    recorders = std::max<std::size_t>(1, recorders);
    builder->m_shardsPerRecorder =
        std::clamp<std::size_t>(cores > recorders ? (cores - recorders) / recorders : 1, 1, 4);
    return builder;
}

CRowIndexBuilder::~CRowIndexBuilder() {
    m_recorders.clear();
    for (auto& shard : m_shards) {
        shard->Stop();
        shard->Wait();
        if (!m_committed) ::unlink(shard->Path().c_str());
    }
    if (m_lock >= 0) {
        ::unlink((m_path + "." + m_generation + ".lock").c_str());
        ::close(m_lock);
    }
}

CRowRecorder& CRowIndexBuilder::NewRecorder() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t first = m_shards.size();
    std::size_t shards = m_shardsPerRecorder;
    if (first + shards > static_cast<std::size_t>(kMostShards)) {
        // So many threads at once: this one's rows are not kept, nor the index.
        shards = 0;
        m_failed = true;
    }
    std::vector<CShard*> own;
    for (std::size_t number = first; number < first + shards; ++number) {
        m_shards.push_back(std::make_unique<CShard>(ShardPath(m_path, m_generation, static_cast<int>(number))));
        own.push_back(m_shards.back().get());
    }
    const long long firstRow = (static_cast<long long>(m_recorders.size()) << kRowBits) + 1;
    m_recorders.emplace_back(new CRowRecorder(*this, first, std::move(own), firstRow));
    return *m_recorders.back();
}

bool CRowIndexBuilder::Added(unsigned long long bytes) {
    if (m_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes > m_maxBytes) m_failed = true;
    return !m_failed.load(std::memory_order_relaxed);
}

void CRowIndexBuilder::Ended(std::size_t position, SIndexedSource source) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_sources.emplace_back(position, std::move(source));
}

CRowRecorder::CRowRecorder(CRowIndexBuilder& builder, std::size_t firstShard, std::vector<CShard*> shards,
                           long long firstRow)
    : m_builder(builder), m_firstShard(firstShard), m_shards(std::move(shards)), m_nextRow(firstRow) {}

CRowRecorder::~CRowRecorder() = default;

void CRowRecorder::BeginSource(const SSourceConfiguration& source, std::size_t position) {
    m_position = position;
    m_source = SIndexedSource();
    static_cast<SSourceConfiguration&>(m_source) = source;
    m_source.firstRow = m_nextRow;
    m_source.firstShard = m_firstShard;
    m_source.shards = m_shards.size();
    m_columnNames.clear();
    m_columnKinds.clear();
    m_columnSearched.clear();
    m_numbers.clear();
    m_dictionaries.clear();
}

void CRowRecorder::AddRow(const SearchPlugin::CRow& row) {
    if (m_builder.m_failed.load(std::memory_order_relaxed)) return;
    std::string& cells = m_cells;
    std::string& searched = m_searchedText;
    cells.clear();
    searched.clear();
    PutVarint(cells, row.size());
    for (const auto& [column, text] : row) {
        // Columns are numbered as they are first met, found again by their place in the provider's
        // set, checked by name should an entry have been replaced.
        auto known = m_numbers.find(&*column);
        if (known == m_numbers.end() || m_columnNames[known->second] != column->first) {
            std::size_t number = 0;
            while (number < m_columnNames.size() && m_columnNames[number] != column->first) ++number;
            if (number == m_columnNames.size()) {
                m_columnNames.push_back(column->first);
                m_columnKinds.push_back(column->second);
                m_columnSearched.push_back(m_builder.m_searched(column->first));
            }
            known = m_numbers.insert_or_assign(&*column, number).first;
        }
        const std::size_t number = known->second;
        const std::size_t value = DictionaryValue(number, text);
        if (value == kNone) {
            PutVarint(cells, number * 2);
            PutText(cells, text);
        } else {
            PutVarint(cells, number * 2 + 1);
            PutVarint(cells, value);
        }
        if (m_columnSearched[number]) PutText(searched, text);
    }
    // The stored cells and about twice the searched text for its trigrams.
    m_batchBytes += cells.size() + 2 * searched.size();
    m_batch.ids.push_back(m_nextRow);
    PutText(m_batch.bytes, cells);
    PutText(m_batch.bytes, searched);
    ++m_nextRow;
    ++m_source.rows;
    if (m_batch.ids.size() == kBatchRows) Send();
}

std::size_t CRowRecorder::DictionaryValue(std::size_t column, const std::string& text) {
    if (text.size() > CRowIndexBuilder::kDictionaryText) return kNone;
    if (m_dictionaries.size() <= column) m_dictionaries.resize(column + 1);
    SDictionary& dictionary = m_dictionaries[column];
    if (dictionary.given) return kNone;
    const auto found = dictionary.values.find(text);
    if (found != dictionary.values.end()) {
        ++dictionary.hits;
        return found->second;
    }
    // A column of values that seldom repeat (part numbers) is given up once its dictionary is full,
    // so that its values are not looked up in vain.
    std::atomic<std::size_t>& room = m_builder.m_dictionaryBytes;
    if (dictionary.values.size() >= CRowIndexBuilder::kDictionaryValues ||
        room.fetch_add(text.size(), std::memory_order_relaxed) + text.size() > CRowIndexBuilder::kDictionaryBytes) {
        if (dictionary.values.size() < CRowIndexBuilder::kDictionaryValues)
            room.fetch_sub(text.size(), std::memory_order_relaxed);
        dictionary.given = ++dictionary.misses > CRowIndexBuilder::kDictionaryValues && dictionary.misses > dictionary.hits;
        return kNone;
    }
    return dictionary.values.emplace(text, dictionary.values.size()).first->second;
}

void CRowRecorder::Send() {
    if (m_batch.ids.empty()) return;
    // A recorder without shards, or one whose build is over, drops its rows.
    if (m_builder.Added(m_batchBytes) && !m_shards.empty()) {
        m_shards[m_nextShard]->Add(std::move(m_batch));
        m_nextShard = (m_nextShard + 1) % m_shards.size();
    }
    m_batch = SPendingRows();
    m_batchBytes = 0;
}

void CRowRecorder::EndSource(const SearchPlugin::CNameSet& found) {
    Send();
    m_source.found = found;
    for (std::size_t i = 0; i < m_columnNames.size(); ++i)
        m_source.order.push_back(m_source.columns.emplace(m_columnNames[i], m_columnKinds[i]).first);
    m_source.dictionary.resize(m_columnNames.size());
    for (std::size_t i = 0; i < m_dictionaries.size() && i < m_columnNames.size(); ++i) {
        m_source.dictionary[i].resize(m_dictionaries[i].values.size());
        for (const auto& [text, number] : m_dictionaries[i].values) m_source.dictionary[i][number] = text;
    }
    // Two names that differ in letter case only are one column of the set; the rows would not
    // say which, so such a data source leaves the index unmade.
    if (m_source.columns.size() != m_columnNames.size()) Abandon();
    m_builder.Ended(m_position, std::move(m_source));
}

void CRowRecorder::Abandon() {
    m_builder.Abandon();
}

void CRowRecorder::Done() {
    Send();
    if (m_builder.m_failed.load()) return;
    for (CShard* shard : m_shards) shard->Finish(m_builder.m_generation);
}

bool CRowIndexBuilder::Commit() {
    // Every data source searched, each once.
    std::sort(m_sources.begin(), m_sources.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < m_sources.size(); ++i)
        if (m_sources[i].first != i) m_failed = true;
    if (m_sources.size() != m_expected) m_failed = true;
    for (auto& shard : m_shards) m_failed ? shard->Stop() : shard->Finish(m_generation);
    bool ok = !m_failed;
    for (auto& shard : m_shards) ok = shard->Wait() && ok;
    if (!ok || m_shards.empty()) return false;
    const std::string temporary = m_path + "." + m_generation + ".new";
    // The index file is read whole by every search: large pages, read in few calls.
    sqlite3* db = OpenNew(temporary, 65536);
    if (db == nullptr) return false;
    {
        CStatement create(db, "CREATE TABLE meta(format INTEGER, key TEXT, files BLOB, sources BLOB, "
                              "generation TEXT, shards INTEGER, library BLOB)");
        ok = create && sqlite3_step(create.get()) == SQLITE_DONE;
        CStatement meta(db, "INSERT INTO meta VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        const std::string files = EncodeStamps(m_files), sources = SourcesBlob(m_sources),
                          library = LibraryBlob(m_library);
        sqlite3_bind_int(meta.get(), 1, kFormat);
        sqlite3_bind_text(meta.get(), 2, m_key.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_blob(meta.get(), 3, files.data(), static_cast<int>(files.size()), SQLITE_STATIC);
        sqlite3_bind_blob(meta.get(), 4, sources.data(), static_cast<int>(sources.size()), SQLITE_STATIC);
        sqlite3_bind_text(meta.get(), 5, m_generation.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(meta.get(), 6, static_cast<int>(m_shards.size()));
        sqlite3_bind_blob(meta.get(), 7, library.data(), static_cast<int>(library.size()), SQLITE_STATIC);
        ok = ok && meta && sqlite3_step(meta.get()) == SQLITE_DONE;
    }
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    // Putting an index in place and removing what it replaced is one step among builders, so that
    // none removes the files of an index that another has just put in place.
    const int commitLock = ::open((m_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (commitLock < 0 || ::flock(commitLock, LOCK_EX) != 0 || !ok ||
        std::rename(temporary.c_str(), m_path.c_str()) != 0) {
        if (commitLock >= 0) ::close(commitLock);
        ::unlink(temporary.c_str());
        return false;
    }
    m_committed = true;
    // Done writing: this generation is left to whichever builder replaces it.
    ::unlink((m_path + "." + m_generation + ".lock").c_str());
    ::close(m_lock);
    m_lock = -1;
    // The shards of the index this one replaced, and any left by builders that ended early.
    RemoveUnused(m_path, m_generation);
    ::close(commitLock);
    return true;
}

}  // namespace ffsearch
