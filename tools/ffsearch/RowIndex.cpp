#include "tools/ffsearch/RowIndex.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "tools/ffsearch/ChecksumVfs.h"
#include "tools/ffsearch/TextMatcher.h"
#include <ffsearch/host/MultiValue.h>

namespace ffsearch {
namespace {

// Raised whenever what the file holds changes shape, so that an older tool's index is foreign.
constexpr int kFormat = 1;

// Values are stored as LEB128 numbers and length-prefixed texts.
void PutNumber(std::string& out, unsigned long long value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

void PutText(std::string& out, const std::string& text) {
    PutNumber(out, text.size());
    out += text;
}

// CReader reads what Put* wrote; any read past the end leaves it failed.
class CReader final {
public:
    CReader(const void* data, int size) : m_at(static_cast<const char*>(data)), m_end(m_at + (size > 0 ? size : 0)) {}

    unsigned long long Number() {
        unsigned long long value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_at == m_end) break;
            const unsigned char byte = static_cast<unsigned char>(*m_at++);
            value |= static_cast<unsigned long long>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) return value;
        }
        m_failed = true;
        return 0;
    }

    std::string Text() {
        const unsigned long long size = Number();
        if (size > static_cast<unsigned long long>(m_end - m_at)) {
            m_failed = true;
            return {};
        }
        std::string text(m_at, static_cast<std::size_t>(size));
        m_at += size;
        return text;
    }

    bool Failed() const { return m_failed; }
    bool AtEnd() const { return m_at == m_end; }

private:
    const char* m_at;
    const char* m_end;
    bool m_failed = false;
};

std::string StampsBlob(const std::vector<SFileStamp>& files) {
    std::string blob;
    PutNumber(blob, files.size());
    for (const SFileStamp& file : files) {
        PutText(blob, file.path);
        PutNumber(blob, file.exists ? 1 : 0);
        PutNumber(blob, file.device);
        PutNumber(blob, file.inode);
        PutNumber(blob, file.size);
        PutNumber(blob, static_cast<unsigned long long>(file.seconds));
        PutNumber(blob, static_cast<unsigned long long>(file.nanoseconds));
    }
    return blob;
}

bool ReadStamps(CReader& reader, std::vector<SFileStamp>& files) {
    const unsigned long long count = reader.Number();
    for (unsigned long long i = 0; i < count && !reader.Failed(); ++i) {
        SFileStamp file;
        file.path = reader.Text();
        file.exists = reader.Number() != 0;
        file.device = reader.Number();
        file.inode = reader.Number();
        file.size = reader.Number();
        file.seconds = static_cast<long long>(reader.Number());
        file.nanoseconds = static_cast<long long>(reader.Number());
        files.push_back(std::move(file));
    }
    return !reader.Failed();
}

std::string SourcesBlob(const std::vector<SIndexedSource>& sources) {
    std::string blob;
    PutNumber(blob, sources.size());
    for (const SIndexedSource& source : sources) {
        PutText(blob, source.type);
        PutText(blob, source.name);
        PutNumber(blob, static_cast<unsigned long long>(source.firstRow));
        PutNumber(blob, source.rows);
        PutNumber(blob, source.found.size());
        for (const std::string& name : source.found) PutText(blob, name);
        PutNumber(blob, source.order.size());
        for (const auto& column : source.order) {
            PutText(blob, column->first);
            PutNumber(blob, static_cast<unsigned long long>(column->second));
        }
    }
    return blob;
}

bool ReadSources(CReader& reader, std::vector<SIndexedSource>& sources) {
    const unsigned long long count = reader.Number();
    for (unsigned long long i = 0; i < count && !reader.Failed(); ++i) {
        SIndexedSource source;
        source.type = reader.Text();
        source.name = reader.Text();
        source.firstRow = static_cast<long long>(reader.Number());
        source.rows = static_cast<std::size_t>(reader.Number());
        for (unsigned long long n = reader.Number(); n > 0 && !reader.Failed(); --n) source.found.insert(reader.Text());
        for (unsigned long long n = reader.Number(); n > 0 && !reader.Failed(); --n) {
            std::string name = reader.Text();
            const int kind = static_cast<int>(reader.Number());
            source.order.push_back(source.columns.emplace(std::move(name), kind).first);
        }
        // A column named twice would leave the rows' numbers pointing at the wrong names.
        if (source.order.size() != source.columns.size()) return false;
        sources.push_back(std::move(source));
    }
    return !reader.Failed();
}

// CStatement is one prepared statement, finalized when it goes.
class CStatement final {
public:
    CStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~CStatement() { sqlite3_finalize(m_statement); }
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
// holds several, so that whatever the matcher finds in the cell is a part of `out`.
void AddSearchText(const std::string& text, std::string& out) {
    out += FoldText(text);
    out += '\n';
    if (text.empty() || text.front() != SearchPlugin::CDelimiters::kDelimiter) return;
    for (const std::string& value : SearchPlugin::CMultiValueParser::ToStringVector(text)) {
        out += FoldText(value);
        out += '\n';
    }
}

}  // namespace

bool SFileStamp::operator==(const SFileStamp& other) const {
    return path == other.path && exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && seconds == other.seconds && nanoseconds == other.nanoseconds;
}

std::vector<SFileStamp> StampFiles(const std::vector<std::string>& paths) {
    std::vector<SFileStamp> stamps;
    stamps.reserve(paths.size());
    for (const std::string& path : paths) {
        SFileStamp stamp;
        stamp.path = path;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            stamp.exists = true;
            stamp.device = info.st_dev;
            stamp.inode = info.st_ino;
            stamp.size = static_cast<unsigned long long>(info.st_size);
            stamp.seconds = info.st_mtim.tv_sec;
            stamp.nanoseconds = info.st_mtim.tv_nsec;
        }
        stamps.push_back(std::move(stamp));
    }
    return stamps;
}

// ---- reading

std::unique_ptr<CRowIndex> CRowIndex::Open(const std::string& path, const std::string& key) {
    std::unique_ptr<CRowIndex> index(new CRowIndex());
    // Immutable: an index file is never written once it has its name, so no lock is needed.
    const std::string uri = "file:" + path + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &index->m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, ChecksumVfsName()) !=
        SQLITE_OK)
        return nullptr;
    CStatement meta(index->m_db, "SELECT format, key, files, sources FROM meta");
    if (!meta || sqlite3_step(meta.get()) != SQLITE_ROW || sqlite3_column_int(meta.get(), 0) != kFormat)
        return nullptr;
    const char* storedKey = reinterpret_cast<const char*>(sqlite3_column_text(meta.get(), 1));
    if (storedKey == nullptr || key != storedKey) return nullptr;
    std::vector<SFileStamp> files;
    CReader fileReader(sqlite3_column_blob(meta.get(), 2), sqlite3_column_bytes(meta.get(), 2));
    if (!ReadStamps(fileReader, files) || !fileReader.AtEnd()) return nullptr;
    CReader sourceReader(sqlite3_column_blob(meta.get(), 3), sqlite3_column_bytes(meta.get(), 3));
    if (!ReadSources(sourceReader, index->m_sources) || !sourceReader.AtEnd()) return nullptr;
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const SFileStamp& file : files) paths.push_back(file.path);
    if (StampFiles(paths) != files) return nullptr;
    return index;
}

CRowIndex::~CRowIndex() {
    sqlite3_close_v2(m_db);
}

const SIndexedSource* CRowIndex::Find(const std::string& type, const std::string& name) const {
    for (const SIndexedSource& source : m_sources)
        if (source.type == type && source.name == name) return &source;
    return nullptr;
}

bool CRowIndex::Candidates(const SIndexedSource& source, const std::optional<std::vector<std::string>>& required,
                           std::vector<SearchPlugin::CRow>& rows) const {
    rows.clear();
    const std::string query = required ? TrigramQuery(*required) : std::string();
    CStatement statement(m_db, query.empty() ? "SELECT cells FROM rows WHERE id BETWEEN ?1 AND ?2 ORDER BY id"
                                             : "SELECT cells FROM rows WHERE id IN (SELECT rowid FROM text "
                                               "WHERE text MATCH ?3 AND rowid BETWEEN ?1 AND ?2) ORDER BY id");
    if (!statement) return false;
    sqlite3_bind_int64(statement.get(), 1, source.firstRow);
    sqlite3_bind_int64(statement.get(), 2, source.firstRow + static_cast<long long>(source.rows) - 1);
    if (!query.empty()) sqlite3_bind_text(statement.get(), 3, query.c_str(), -1, SQLITE_TRANSIENT);
    const auto& columns = source.order;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        CReader reader(sqlite3_column_blob(statement.get(), 0), sqlite3_column_bytes(statement.get(), 0));
        SearchPlugin::CRow row;
        for (unsigned long long cells = reader.Number(); cells > 0 && !reader.Failed(); --cells) {
            const unsigned long long column = reader.Number();
            std::string text = reader.Text();
            if (column >= columns.size()) return false;
            row.emplace(columns[column], std::move(text));
        }
        if (reader.Failed() || !reader.AtEnd()) return false;
        rows.push_back(std::move(row));
    }
    return rc == SQLITE_DONE;
}

// ---- writing

std::unique_ptr<CRowIndexBuilder> CRowIndexBuilder::Start(const std::string& path, const std::string& key,
                                                          std::vector<SFileStamp> files,
                                                          unsigned long long maxBytes) {
    std::unique_ptr<CRowIndexBuilder> builder(new CRowIndexBuilder());
    builder->m_path = path;
    builder->m_key = key;
    builder->m_files = std::move(files);
    builder->m_maxBytes = maxBytes;
    std::random_device random;
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%08x.tmp", static_cast<long>(::getpid()), random());
    builder->m_temporary = path + suffix;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE;
    if (sqlite3_open_v2(builder->m_temporary.c_str(), &builder->m_db, flags, ChecksumVfsName()) != SQLITE_OK)
        return nullptr;
    int reserve = kChecksumReserve;
    if (sqlite3_file_control(builder->m_db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve) != SQLITE_OK)
        return nullptr;
    if (!builder->Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
                       "PRAGMA page_size=4096; PRAGMA cache_size=-16000;"
                       "CREATE TABLE meta(format INTEGER, key TEXT, files BLOB, sources BLOB);"
                       "CREATE TABLE rows(id INTEGER PRIMARY KEY, cells BLOB);"
                       "CREATE VIRTUAL TABLE text USING fts5(t, content='', detail='none', "
                       "tokenize='trigram case_sensitive 1');"
                       "BEGIN;"))
        return nullptr;
    if (sqlite3_prepare_v2(builder->m_db, "INSERT INTO rows(id, cells) VALUES(?1, ?2)", -1, &builder->m_insertRow,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(builder->m_db, "INSERT INTO text(rowid, t) VALUES(?1, ?2)", -1,
                           &builder->m_insertText, nullptr) != SQLITE_OK)
        return nullptr;
    return builder;
}

CRowIndexBuilder::~CRowIndexBuilder() {
    sqlite3_finalize(m_insertRow);
    sqlite3_finalize(m_insertText);
    sqlite3_close_v2(m_db);
    if (!m_committed && !m_temporary.empty()) ::unlink(m_temporary.c_str());
}

bool CRowIndexBuilder::Exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) m_failed = true;
    return !m_failed;
}

void CRowIndexBuilder::BeginSource(const std::string& type, const std::string& name) {
    m_source = SIndexedSource();
    m_source.type = type;
    m_source.name = name;
    m_source.firstRow = m_nextRow;
    m_columnNames.clear();
    m_columnKinds.clear();
    m_numbers.clear();
}

void CRowIndexBuilder::AddRow(const SearchPlugin::CRow& row) {
    if (m_failed) return;
    m_blob.clear();
    m_text.clear();
    PutNumber(m_blob, row.size());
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
            }
            known = m_numbers.insert_or_assign(&*column, number).first;
        }
        const std::size_t number = known->second;
        PutNumber(m_blob, number);
        PutText(m_blob, text);
        AddSearchText(text, m_text);
    }
    m_bytes += m_blob.size() + 2 * m_text.size();
    if (m_bytes > m_maxBytes) {
        m_failed = true;
        return;
    }
    sqlite3_bind_int64(m_insertRow, 1, m_nextRow);
    sqlite3_bind_blob(m_insertRow, 2, m_blob.data(), static_cast<int>(m_blob.size()), SQLITE_STATIC);
    sqlite3_bind_int64(m_insertText, 1, m_nextRow);
    sqlite3_bind_text(m_insertText, 2, m_text.data(), static_cast<int>(m_text.size()), SQLITE_STATIC);
    if (sqlite3_step(m_insertRow) != SQLITE_DONE || sqlite3_step(m_insertText) != SQLITE_DONE) m_failed = true;
    sqlite3_reset(m_insertRow);
    sqlite3_reset(m_insertText);
    ++m_nextRow;
    ++m_source.rows;
}

void CRowIndexBuilder::EndSource(const SearchPlugin::CNameSet& found) {
    m_source.found = found;
    for (std::size_t i = 0; i < m_columnNames.size(); ++i)
        m_source.order.push_back(m_source.columns.emplace(m_columnNames[i], m_columnKinds[i]).first);
    // Two names that differ in letter case only are one column of the set; the rows would not
    // say which, so such a data source leaves the index unmade.
    if (m_source.columns.size() != m_columnNames.size()) m_failed = true;
    m_sources.push_back(std::move(m_source));
}

bool CRowIndexBuilder::Commit() {
    if (m_failed) return false;
    {
        CStatement meta(m_db, "INSERT INTO meta(format, key, files, sources) VALUES(?1, ?2, ?3, ?4)");
        const std::string files = StampsBlob(m_files), sources = SourcesBlob(m_sources);
        sqlite3_bind_int(meta.get(), 1, kFormat);
        sqlite3_bind_text(meta.get(), 2, m_key.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_blob(meta.get(), 3, files.data(), static_cast<int>(files.size()), SQLITE_STATIC);
        sqlite3_bind_blob(meta.get(), 4, sources.data(), static_cast<int>(sources.size()), SQLITE_STATIC);
        if (!meta || sqlite3_step(meta.get()) != SQLITE_DONE) return false;
    }
    if (!Exec("INSERT INTO text(text) VALUES('optimize'); COMMIT;")) return false;
    sqlite3_finalize(m_insertRow);
    sqlite3_finalize(m_insertText);
    m_insertRow = m_insertText = nullptr;
    if (sqlite3_close(m_db) != SQLITE_OK) return false;
    m_db = nullptr;
    if (std::rename(m_temporary.c_str(), m_path.c_str()) != 0) return false;
    m_committed = true;
    return true;
}

}  // namespace ffsearch
