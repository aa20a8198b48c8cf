#include "tools/ffsearch/RowIndex.h"

#include <unistd.h>

#include <cstdio>
#include <random>

#include "tools/ffsearch/ChecksumVfs.h"
#include "tools/ffsearch/TextMatcher.h"
#include "tools/ffsearch/Varint.h"
#include <ffsearch/host/MultiValue.h>

namespace ffsearch {
namespace {

// Raised whenever what the file holds changes shape, so that an older tool's index is foreign.
constexpr int kFormat = 1;

std::string SourcesBlob(const std::vector<SIndexedSource>& sources) {
    std::string blob;
    PutVarint(blob, sources.size());
    for (const SIndexedSource& source : sources) {
        PutText(blob, source.type);
        PutText(blob, source.name);
        PutVarint(blob, static_cast<unsigned long long>(source.firstRow));
        PutVarint(blob, source.rows);
        PutVarint(blob, source.found.size());
        for (const std::string& name : source.found) PutText(blob, name);
        PutVarint(blob, source.order.size());
        for (const auto& column : source.order) {
            PutText(blob, column->first);
            PutVarint(blob, static_cast<unsigned long long>(column->second));
        }
    }
    return blob;
}

bool ReadSources(CVarintReader& reader, std::vector<SIndexedSource>& sources) {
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

}  // namespace

// ---- reading

std::unique_ptr<CRowIndex> CRowIndex::Open(const std::string& path, const std::string& key) {
    std::unique_ptr<CRowIndex> index(new CRowIndex());
    // Immutable: an index file is never written once it has its name, so no lock is needed.
    const std::string uri = "file:" + path + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &index->m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, ChecksumVfsName()) !=
        SQLITE_OK)
        return nullptr;
    if (!IsWhole(index->m_db)) return nullptr;
    CStatement meta(index->m_db, "SELECT format, key, files, sources FROM meta");
    if (!meta || sqlite3_step(meta.get()) != SQLITE_ROW || sqlite3_column_int(meta.get(), 0) != kFormat)
        return nullptr;
    const char* storedKey = reinterpret_cast<const char*>(sqlite3_column_text(meta.get(), 1));
    if (storedKey == nullptr || key != storedKey) return nullptr;
    CVarintReader sourceReader(sqlite3_column_blob(meta.get(), 3),
                               static_cast<std::size_t>(sqlite3_column_bytes(meta.get(), 3)));
    if (!ReadSources(sourceReader, index->m_sources) || !sourceReader.AtEnd()) return nullptr;
    const void* files = sqlite3_column_blob(meta.get(), 2);
    if (files == nullptr ||
        !StampsHold(std::string(static_cast<const char*>(files), static_cast<std::size_t>(sqlite3_column_bytes(meta.get(), 2)))))
        return nullptr;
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
        CVarintReader reader(sqlite3_column_blob(statement.get(), 0),
                             static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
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
                                                          unsigned long long maxBytes,
                                                          std::function<bool(const std::string&)> searched) {
    std::unique_ptr<CRowIndexBuilder> builder(new CRowIndexBuilder());
    builder->m_path = path;
    builder->m_key = key;
    builder->m_files = std::move(files);
    builder->m_maxBytes = maxBytes;
    builder->m_searched = std::move(searched);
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
                       // Segments are merged once, at the end, rather than again and again.
                       "INSERT INTO text(text, rank) VALUES('automerge', 0);"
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
    m_columnSearched.clear();
    m_numbers.clear();
}

void CRowIndexBuilder::AddRow(const SearchPlugin::CRow& row) {
    if (m_failed) return;
    m_blob.clear();
    m_text.clear();
    PutVarint(m_blob, row.size());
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
                m_columnSearched.push_back(m_searched(column->first));
            }
            known = m_numbers.insert_or_assign(&*column, number).first;
        }
        const std::size_t number = known->second;
        PutVarint(m_blob, number);
        PutText(m_blob, text);
        if (m_columnSearched[number]) AddSearchText(text, m_text);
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
        const std::string files = EncodeStamps(m_files), sources = SourcesBlob(m_sources);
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
