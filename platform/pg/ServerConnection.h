#pragma once

// Private to the platform layer: not installed.

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/pg/ServerLocation.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace ffsplatform {

/// ServerResult owns one result of libpq.
struct ServerResultDeleter {
    void operator()(PGresult* result) const;
};
using ServerResult = std::unique_ptr<PGresult, ServerResultDeleter>;

/// ServerSettings bound the waits on a server (connecting, and each statement, 0: none) and say
/// whether the session may write, which only the tool's copy into a server asks for. A location's
/// own connect_timeout, or statement_timeout in its libpq options, takes the place of the bound.
struct ServerSettings {
    int connectSeconds = 10;
    int statementMilliseconds = 60000;
    bool writable = false;
};

/// ServerConnection is one session on a PostgreSQL server, for one thread at a time.
///
/// The session is read only (default_transaction_read_only) unless the settings ask for a writable
/// one, and every statement passes its values as bound parameters. A reading runs inside a snapshot: Begin starts a read-only repeatable-read
/// transaction, so every statement until End sees one committed version of the database. Every
/// message names the server (host, port, database) and the cause, never a password. RoundTrips counts
/// the requests sent to the server since the connection opened, for tests and benchmarks.
class ServerConnection final {
public:
    /// Open connects to `location`; gives null with the reason in `error` (unreachable server,
    /// authentication refused, timeout).
    static std::unique_ptr<ServerConnection> Open(const ServerLocation& location, const ServerSettings& settings,
                                                  std::string* error);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    /// Begin starts the snapshot; End ends it (a read-only transaction has nothing to commit).
    bool Begin(std::string* error);
    void End();
    /// BeginExported starts the snapshot and gives its name in `snapshot`, so that sessions of other
    /// objects may read the same version (BeginImported) while this one's snapshot lasts; one request.
    bool BeginExported(std::string* snapshot, std::string* error);
    /// BeginImported starts a snapshot that reads the version `snapshot` names (a name that
    /// BeginExported gave); one request. False when that snapshot has ended or the name is not one.
    bool BeginImported(const std::string& snapshot, std::string* error);

    /// CopyIn loads rows into `table` (a qualified, quoted name) with `columns` (quoted, comma
    /// separated) from `data` in COPY's text format. REQUIRES: a writable session.
    bool CopyIn(const std::string& table, const std::string& columns, const std::string& data, std::string* error);

    /// Execute runs `sql` with `parameters` bound as $1, $2, ... (text values) and gives its whole
    /// result; null with the reason in `error` when it fails.
    /// `binary` asks for the values in PostgreSQL's binary forms.
    ServerResult Execute(const std::string& sql, const std::vector<std::string>& parameters, std::string* error,
                         bool binary = false);
    /// Lost tells whether the session is gone (the server went away or the link broke).
    bool Lost() const;

    /// Describe names the server: "PostgreSQL server HOST port PORT database NAME".
    std::string Describe() const;
    std::uint64_t RoundTrips() const { return m_roundTrips; }
    /// TotalRoundTrips counts the requests of every connection of the process.
    static std::uint64_t TotalRoundTrips();

private:
    explicit ServerConnection(PGconn* connection) : m_connection(connection) {}

    PGconn* m_connection;
    void Count();
    // Run sends `sql` (statements without parameters) as one request and gives the last result.
    ServerResult Run(const std::string& sql, std::string* error);

    std::uint64_t m_roundTrips = 0;
    friend class ServerCursor;
};

/// ServerCursor reads the rows of one query in batches, inside the connection's snapshot, so that
/// memory holds one batch and the requests grow with the rows only by batches.
class ServerCursor final {
public:
    /// Open declares the cursor for `sql` with bound `parameters`. REQUIRES: the connection's
    /// snapshot is begun; the connection outlives the cursor.
    /// `binary`: the rows come in PostgreSQL's binary forms.
    static std::unique_ptr<ServerCursor> Open(ServerConnection* connection, const std::string& sql,
                                              const std::vector<std::string>& parameters, std::string* error,
                                              bool binary = false);
    ~ServerCursor();
    ServerCursor(const ServerCursor&) = delete;
    ServerCursor& operator=(const ServerCursor&) = delete;

    /// Fetch gives the next batch of at most `rows` rows; a result of no rows means the query has
    /// ended. Null, with the reason in `error`, when the server fails or the connection is lost: a
    /// failure is never an end.
    ServerResult Fetch(int rows, std::string* error);
    /// FetchSql gives the statement that Fetch runs, for one sent ahead (ServerAhead).
    std::string FetchSql(int rows) const;

private:
    ServerCursor(ServerConnection* connection, std::string name, bool binary)
        : m_connection(connection), m_name(std::move(name)), m_binary(binary) {}

    ServerConnection* m_connection;
    std::string m_name;
    bool m_binary;
};

}  // namespace ffsplatform

namespace ffsplatform {

/// ServerAhead runs one statement on a connection ahead of need, on a thread of its own, so that the
/// server works and libpq takes its rows in while the caller works on the rows before. One
/// statement at most is ahead; the connection is that thread's until Take or Settle, and the
/// destructor waits for it. For one thread at a time, like the connection.
class ServerAhead final {
public:
    ServerAhead() = default;
    ~ServerAhead() { Settle(); }
    ServerAhead(const ServerAhead&) = delete;
    ServerAhead& operator=(const ServerAhead&) = delete;

    /// Send starts `sql` with `parameters` as ServerConnection::Execute runs them (nothing is sent
    /// when no thread can be had). REQUIRES: nothing is ahead; nothing else uses `connection`, which
    /// outlives the statement, until Take or Settle.
    void Send(ServerConnection* connection, std::string sql, std::vector<std::string> parameters, bool binary);
    /// Take waits for the statement ahead and gives true with its result (null, with the reason in
    /// `error`, when it failed) when it was `sql` with `parameters`; false when no such statement was
    /// ahead (another one is dropped). The connection is free afterwards.
    bool Take(const std::string& sql, const std::vector<std::string>& parameters, ServerResult* result,
              std::string* error);
    /// Settle waits for the statement ahead, if any, and drops its result.
    void Settle();

private:
    struct Answer {
        ServerResult result;
        std::string error;
    };
    std::future<Answer> m_answer;
    std::string m_sql;
    std::vector<std::string> m_parameters;
};

/// ServerRows walks the rows of one query in its own snapshot, a batch at a time: the first batch
/// is small, so the first row comes at once, and each one after is twice as large up to a bound, so
/// a long query takes few requests. The next batch is fetched ahead (ServerAhead) while the caller
/// walks the one before. It shares the connection, which may outlive its other users.
class ServerRows final {
public:
    /// Start begins a snapshot on `connection` and stands on the query's first row (or at its end).
    /// Null with the reason in `error`. REQUIRES: nothing else reads on the connection meanwhile.
    static std::unique_ptr<ServerRows> Start(std::shared_ptr<ServerConnection> connection, const std::string& sql,
                                             std::string* error);
    ~ServerRows();

    bool AtEnd() const { return m_row >= m_rows; }
    /// Next steps to the next row; false, with the reason in `error`, when the server fails.
    bool Next(std::string* error);
    int Fields() const { return m_fields; }
    /// IsNull and Value read a field of the current row: its text, "" for NULL; valid until Next.
    /// REQUIRES: !AtEnd() and 0 <= field < Fields().
    bool IsNull(int field) const;
    const char* Value(int field) const;

private:
    ServerRows() = default;
    bool Fetch(std::string* error);

    std::shared_ptr<ServerConnection> m_connection;
    std::unique_ptr<ServerCursor> m_cursor;
    ServerAhead m_ahead;
    ServerResult m_batch;
    int m_batchSize = 1000;
    int m_rows = 0;
    int m_row = 0;
    int m_fields = 0;
    bool m_done = false;
};

}  // namespace ffsplatform
