/*
 * Talks to a PostgreSQL server through libpq: opens sessions with fixed settings, runs statements,
 * loads tables in bulk and streams large results. ServerConnection owns the PGconn and turns
 * failures into one-line messages. ServerCursor reads a query in batches inside the open
 * transaction, and ServerAhead runs one statement on another thread. ServerRows joins them to walk
 * a query row by row while the next batch is already on its way. A connection serves one request
 * at a time, so nothing else may use it until a statement sent ahead is taken or settled.
 */
#include "platform/pg/ServerConnection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <system_error>

namespace ffsplatform {
namespace {

// The first line of a libpq message, without its trailing new line or the severity that the
// server puts first.
std::string FirstLine(const char* message) {
    std::string text = message != nullptr ? message : "";
    const auto end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    for (const char* severity : {"ERROR:  ", "FATAL:  "})
        if (text.rfind(severity, 0) == 0) text.erase(0, std::char_traits<char>::length(severity));
    return text.empty() ? "no reason given" : text;
}

// A failure that libpq made itself (no SQLSTATE), or a connection exception or shutdown of the
// server's, means the session is gone.
bool IsConnectionLoss(PGconn* connection, const PGresult* result) {
    if (PQstatus(connection) == CONNECTION_BAD || result == nullptr) return true;
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (state == nullptr) return true;
    const std::string code = state;
    // Class 08 holds the connection exceptions, and 57P01 is a shutdown by the administrator. A
    // cancelled statement, 57014, does not match "57P", as the session outlives it.
    return code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0;
}

// An empty function is needed, since PQsetNoticeProcessor given null keeps the processor it has.
void IgnoreNotice(void*, const char*) {}

std::atomic<std::uint64_t> s_totalRoundTrips{0};

// Under REPEATABLE READ every statement of the transaction sees the snapshot that its first query
// took.
constexpr const char* kBeginSnapshot = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

// A snapshot's name as the server makes them: hexadecimal digits and dashes, never anything that
// could end the literal it is put in.
bool IsSnapshotName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (const char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == '-')) return false;
    return true;
}

// A query that finds no rows still has the status PGRES_TUPLES_OK. A null result counts as a fatal
// error.
bool Succeeded(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

void ServerResultDeleter::operator()(PGresult* result) const { PQclear(result); }

std::unique_ptr<ServerConnection> ServerConnection::Open(const ServerLocation& location,
                                                         const ServerSettings& settings, std::string* error) {
    std::vector<std::pair<std::string, std::string>> parameters = location.parameters;
    // A keyword that the location already gives keeps its value, so these are defaults and not
    // overrides.
    const auto setDefault = [&parameters](const char* keyword, std::string value) {
        for (const auto& parameter : parameters)
            if (parameter.first == keyword) return;
        parameters.emplace_back(keyword, std::move(value));
    };
    setDefault("connect_timeout", std::to_string(settings.connectSeconds));
    setDefault("application_name", "ffsearch");
    // These arrays hold pointers into `parameters`, which must not change from here until the
    // connect call returns. A null entry ends each array.
    std::vector<const char*> keywords, values;
    for (const auto& parameter : parameters) {
        keywords.push_back(parameter.first.c_str());
        values.push_back(parameter.second.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // dbname is taken as a name, never expanded as a connection string of its own.
    PGconn* raw = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (raw == nullptr) {
        *error = "out of memory connecting to a PostgreSQL server";
        return nullptr;
    }
    // Owned from here on, so that every later return runs PQfinish, which libpq asks for even
    // after a failed connect.
    std::unique_ptr<ServerConnection> connection(new ServerConnection(raw));
    connection->Count();
    if (PQstatus(raw) != CONNECTION_OK) {
        *error = connection->Describe() + ": cannot connect: " + FirstLine(PQerrorMessage(raw));
        return nullptr;
    }
    // The server's notices are not the host's to read on its standard error.
    PQsetNoticeProcessor(raw, IgnoreNotice, nullptr);
    // A location that sets its own statement timeout (libpq's options, "-c statement_timeout=...")
    // keeps it.
    const bool ownTimeout = location.Value("options").find("statement_timeout") != std::string::npos;
    // The last argument of set_config, false, makes a setting last for the session and not just
    // for this transaction. The timeout is a plain number, which the server takes as milliseconds.
    const ServerResult applied = connection->Execute(
        // Compiling a plan costs more than the short statements of a search ever take. A table
        // scanned without an order gives its rows from its first page, never from where another
        // session's scan stands: the symbol names cache keeps the spelling of the row that comes first.
        "SELECT set_config('default_transaction_read_only', $1, false), set_config('jit', 'off', false), "
        "set_config('synchronize_seqscans', 'off', false), "
        "CASE WHEN $3 THEN '' ELSE set_config('statement_timeout', $2, false) END",
        {settings.writable ? "off" : "on", std::to_string(settings.statementMilliseconds), ownTimeout ? "true" : "false"},
        error);
    // A session without these settings is closed rather than handed out.
    if (!applied) return nullptr;
    return connection;
}

ServerConnection::~ServerConnection() { PQfinish(m_connection); }

bool ServerConnection::Begin(std::string* error) {
    return Execute(kBeginSnapshot, {}, error) != nullptr;
}

// Both statements go in one PQexec call and cost one round trip, and the result is that of the
// SELECT. The exported name can be imported only while this transaction stays open.
bool ServerConnection::BeginExported(std::string* snapshot, std::string* error) {
    const ServerResult result = Run(std::string(kBeginSnapshot) + "; SELECT pg_catalog.pg_export_snapshot()", error);
    if (result && PQntuples(result.get()) == 1 && PQnfields(result.get()) == 1) {
        *snapshot = PQgetvalue(result.get(), 0, 0);
        return true;
    }
    if (result) *error = Describe() + ": no snapshot was exported";
    // BEGIN may have worked before the export failed, so the transaction is ended to leave the
    // session usable.
    End();
    return false;
}

// The name goes into the SQL as a literal, because SET TRANSACTION takes no parameters, hence the
// check first. The SET must precede any query of the transaction, so it travels together with
// BEGIN.
bool ServerConnection::BeginImported(const std::string& snapshot, std::string* error) {
    if (!IsSnapshotName(snapshot)) {
        *error = Describe() + ": not a snapshot name";
        return false;
    }
    if (Run(std::string(kBeginSnapshot) + "; SET TRANSACTION SNAPSHOT '" + snapshot + "'", error)) return true;
    End();
    return false;
}

void ServerConnection::Count() {
    ++m_roundTrips;
    // Relaxed order is enough, because no other data depends on this counter.
    s_totalRoundTrips.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t ServerConnection::TotalRoundTrips() { return s_totalRoundTrips.load(std::memory_order_relaxed); }

// PQstatus asks only the local state, so a broken connection shows here after a request has failed
// on it, not before.
bool ServerConnection::Lost() const { return PQstatus(m_connection) != CONNECTION_OK; }

// PQexec takes several statements in one string but no parameters; Execute takes parameters but a
// single statement.
ServerResult ServerConnection::Run(const std::string& sql, std::string* error) {
    Count();
    // PQexec gives the last statement's result, or the first failure's.
    ServerResult result(PQexec(m_connection, sql.c_str()));
    if (result && Succeeded(result.get())) return result;
    const std::string cause = FirstLine(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(m_connection));
    *error = Describe() + ": " + (IsConnectionLoss(m_connection, result.get()) ? "the connection was lost: " : "") + cause;
    return nullptr;
}

// ROLLBACK also ends a transaction that an error has aborted. Its own failure is ignored, so
// callers keep the error they already have.
void ServerConnection::End() {
    std::string ignored;
    Execute("ROLLBACK", {}, &ignored);
}

ServerResult ServerConnection::Execute(const std::string& sql, const std::vector<std::string>& parameters,
                                       std::string* error, bool binary) {
    // The pointers refer to the caller's strings, which outlive the call. Values travel as text,
    // and the server infers their types.
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const auto& value : parameters) values.push_back(value.c_str());
    Count();
    ServerResult result(PQexecParams(m_connection, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, binary ? 1 : 0));
    if (result && Succeeded(result.get())) return result;
    const std::string cause = FirstLine(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(m_connection));
    *error = Describe() + ": " + (IsConnectionLoss(m_connection, result.get()) ? "the connection was lost: " : "") + cause;
    return nullptr;
}

// Table and columns go into the statement as they are, so the caller quotes them, and `data` must
// already be in COPY's text format. The whole load counts as one round trip, however many chunks
// it takes.
bool ServerConnection::CopyIn(const std::string& table, const std::string& columns, const std::string& data,
                              std::string* error) {
    ServerResult start(nullptr);
    Count();
    start.reset(PQexec(m_connection, ("COPY " + table + " (" + columns + ") FROM STDIN").c_str()));
    if (PQresultStatus(start.get()) != PGRES_COPY_IN) {
        *error = Describe() + ": " + FirstLine(PQresultErrorMessage(start.get()));
        return false;
    }
    constexpr std::size_t kChunk = 1 << 20;
    bool sent = true;
    // A chunk may end in the middle of a row. Data of 2,621,440 bytes goes as two chunks of
    // 1,048,576 and one of 524,288.
    for (std::size_t at = 0; sent && at < data.size(); at += kChunk)
        sent = PQputCopyData(m_connection, data.data() + at, static_cast<int>(std::min(kChunk, data.size() - at))) == 1;
    // Passing a message instead of null makes the server fail the COPY, so a partly sent load
    // leaves no rows.
    if (PQputCopyEnd(m_connection, sent ? nullptr : "the client failed to send") != 1) sent = false;
    ServerResult end(PQgetResult(m_connection));
    // libpq accepts no new command until PQgetResult has returned null, so the remaining results
    // are read and dropped.
    while (ServerResult more{PQgetResult(m_connection)}) {
    }
    if (!sent || PQresultStatus(end.get()) != PGRES_COMMAND_OK) {
        *error = Describe() + ": " + FirstLine(end ? PQresultErrorMessage(end.get()) : PQerrorMessage(m_connection));
        return false;
    }
    return true;
}

std::string ServerConnection::Describe() const {
    const char* host = PQhost(m_connection);
    const char* port = PQport(m_connection);
    const char* database = PQdb(m_connection);
    return std::string("PostgreSQL server ") + (host != nullptr && *host != '\0' ? host : "(default)") + " port " +
           (port != nullptr && *port != '\0' ? port : "(default)") + " database " +
           (database != nullptr ? database : "(default)");
}

// Needs an open transaction, because a cursor declared without HOLD ends with it. The connection
// is borrowed and must outlive the cursor.
std::unique_ptr<ServerCursor> ServerCursor::Open(ServerConnection* connection, const std::string& sql,
                                                 const std::vector<std::string>& parameters, std::string* error,
                                                 bool binary) {
    // Cursor names are made here, never from input; one counter serves every connection.
    static std::atomic<unsigned> s_next{0};
    std::string name = "ffs_cursor_" + std::to_string(++s_next);
    if (!connection->Execute("DECLARE " + name + " NO SCROLL CURSOR FOR " + sql, parameters, error)) return nullptr;
    return std::unique_ptr<ServerCursor>(new ServerCursor(connection, std::move(name), binary));
}

ServerCursor::~ServerCursor() {
    // CLOSE is sent only in a healthy, idle transaction. In an aborted one it would fail, and
    // outside one the cursor is already gone.
    if (PQstatus(m_connection->m_connection) != CONNECTION_OK ||
        PQtransactionStatus(m_connection->m_connection) != PQTRANS_INTRANS)
        return;
    std::string ignored;
    m_connection->Execute("CLOSE " + m_name, {}, &ignored);
}

ServerResult ServerCursor::Fetch(int rows, std::string* error) {
    // The format that the request asks for is the one the rows come in, whatever the cursor says.
    return m_connection->Execute(FetchSql(rows), {}, error, m_binary);
}

std::string ServerCursor::FetchSql(int rows) const {
    // A count below 1 becomes 1, so FetchSql(0) still moves the cursor forward by a row.
    return "FETCH FORWARD " + std::to_string(rows > 0 ? rows : 1) + " FROM " + m_name;
}

// The connection belongs to the other thread until Take or Settle has waited for it. An earlier
// answer must be taken or settled before the next Send, or two threads would use one connection.
void ServerAhead::Send(ServerConnection* connection, std::string sql, std::vector<std::string> parameters,
                       bool binary) {
    m_sql = std::move(sql);
    m_parameters = std::move(parameters);
    try {
        m_answer = std::async(std::launch::async, [connection, sql = m_sql, parameters = m_parameters, binary] {
            Answer answer;
            answer.result = connection->Execute(sql, parameters, &answer.error, binary);
            return answer;
        });
    } catch (const std::system_error&) {
        // No thread to spare: the statement runs when it is needed.
    }
}

// False means that the caller must run the statement itself. True means that it ran, but it may
// have failed, and then `result` is null and `error` says why.
bool ServerAhead::Take(const std::string& sql, const std::vector<std::string>& parameters, ServerResult* result,
                       std::string* error) {
    if (!m_answer.valid()) return false;
    // Waits for the thread even if the statement turns out to be another one, which frees the
    // connection; that answer is then dropped.
    Answer answer = m_answer.get();
    if (sql != m_sql || parameters != m_parameters) return false;
    *result = std::move(answer.result);
    *error = std::move(answer.error);
    return true;
}

void ServerAhead::Settle() {
    if (m_answer.valid()) m_answer.get();
}

}  // namespace ffsplatform

namespace ffsplatform {

std::unique_ptr<ServerRows> ServerRows::Start(std::shared_ptr<ServerConnection> connection, const std::string& sql,
                                              std::string* error) {
    std::unique_ptr<ServerRows> rows(new ServerRows());
    if (!connection->Begin(error)) return nullptr;
    // Set only after Begin has worked, so the destructor ends a transaction only where one was
    // begun. The failure return below relies on that destructor.
    rows->m_connection = std::move(connection);
    rows->m_cursor = ServerCursor::Open(rows->m_connection.get(), sql, {}, error);
    if (!rows->m_cursor || !rows->Fetch(error)) return nullptr;
    rows->m_fields = PQnfields(rows->m_batch.get());
    return rows;
}

ServerRows::~ServerRows() {
    // The order matters: the thread must be done with the connection before CLOSE is sent, and the
    // cursor is closed before its transaction ends.
    m_ahead.Settle();
    m_cursor.reset();
    if (m_connection) m_connection->End();
}

bool ServerRows::Fetch(std::string* error) {
    constexpr int kLargestBatch = 64000;
    m_batch.reset();
    if (!m_ahead.Take(m_cursor->FetchSql(m_batchSize), {}, &m_batch, error))
        m_batch = m_cursor->Fetch(m_batchSize, error);
    if (!m_batch) return false;
    m_rows = PQntuples(m_batch.get());
    m_row = 0;
    // A short batch means that the query has no more rows. If 1,000 were asked for and 999 came,
    // this is the last batch; if 1,000 came, another must be fetched, even if it proves empty.
    m_done = m_rows < m_batchSize;
    m_batchSize = std::min(m_batchSize * 2, kLargestBatch);
    // Sent after m_batchSize has grown, so that the next Fetch builds the very same text and Take
    // accepts the answer. A mismatch would lose rows, as the cursor has already moved past them.
    if (!m_done) m_ahead.Send(m_connection.get(), m_cursor->FetchSql(m_batchSize), {}, false);
    return true;
}

// True does not promise a row: it is also the answer at the end, so callers test AtEnd. False
// means that a fetch failed.
bool ServerRows::Next(std::string* error) {
    if (AtEnd()) return true;
    if (++m_row < m_rows || m_done) return true;
    return Fetch(error);
}

bool ServerRows::IsNull(int field) const { return PQgetisnull(m_batch.get(), m_row, field) != 0; }

// The pointer belongs to the current batch and dies when Next fetches another, so copy what must
// last. NULL reads as an empty string here; IsNull tells them apart.
const char* ServerRows::Value(int field) const { return PQgetvalue(m_batch.get(), m_row, field); }

}  // namespace ffsplatform
