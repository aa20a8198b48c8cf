/*
 * Runs a private PostgreSQL server for tests by driving its command-line tools through the shell
 * and talking to it with libpq. Construction finds the binaries, creates the data folder, appends
 * the settings and starts the server; destruction stops it if it still runs. Shell commands go
 * through Run, which turns a non-zero exit into an exception. SQL goes through Execute, which
 * opens a new connection for each call, so no session state carries over between calls.
 */
#include "testsupport/pg/PgCluster.h"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <stdexcept>

namespace ffstest {
namespace {

// The newest server of the ones installed.
std::string ServerBinaries() {
    std::string newest;
    boost::system::error_code error;
    // A missing folder sets `error` instead of throwing, so the loop is skipped and the check
    // below reports it.
    for (boost::filesystem::directory_iterator it("/usr/lib/postgresql", error), end; !error && it != end;
         it.increment(error)) {
        const std::string bin = it->path().string() + "/bin";
        if (boost::filesystem::exists(bin + "/initdb") && bin > newest) newest = bin;
    }
    if (newest.empty()) throw std::runtime_error("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)");
    return newest;
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

PgCluster& PgCluster::Shared() {
    static PgCluster cluster;
    return cluster;
}

// m_dir is declared first, so it exists before the paths built from it and is removed only after
// the destructor body has stopped the server.
PgCluster::PgCluster() : m_bin(ServerBinaries()), m_data(m_dir.File("data")), m_socketDir(m_dir.MakeDir("socket")) {
    if (::geteuid() == 0) {
        // The server refuses to run as root: its folders belong to the user it runs as.
        ::chmod(m_dir.Path().c_str(), 0755);
        // The data folder is made here because the postgres user cannot create entries in a folder
        // owned by root; initdb accepts an existing empty one.
        Run("mkdir -p '" + m_data + "' && chown postgres '" + m_data + "' '" + m_socketDir + "'");
    }
    // The log goes to the socket folder, since initdb refuses a data folder that already holds
    // files.
    AsServerUser("'" + Tool("initdb") + "' -D '" + m_data + "' -A trust -U postgres --no-sync >'" +
                 m_socketDir + "/initdb.log' 2>&1");
    // No TCP listener: the cluster is reached only through its socket folder.
    Run("printf \"listen_addresses = ''\\nunix_socket_directories = '%s'\\nfsync = off\\n"
        "shared_preload_libraries = 'pg_stat_statements'\\n\" '" + m_socketDir +
        "' >> '" + m_data + "/postgresql.conf'");
    Start();
}

PgCluster::~PgCluster() {
    if (m_running) Stop();
}

std::string PgCluster::Tool(const std::string& name) const { return m_bin + "/" + name; }

void PgCluster::AsServerUser(const std::string& command) const {
    // As root the command sits inside double quotes, so callers may quote with single quotes only.
    Run(::geteuid() == 0 ? "runuser -u postgres -- sh -c \"" + command + "\"" : command);
}

void PgCluster::Start() {
    // -w waits until the server is ready, so callers can connect at once.
    AsServerUser("'" + Tool("pg_ctl") + "' -D '" + m_data + "' -w -l '" + m_socketDir + "/server.log' start >/dev/null");
    m_running = true;
}

void PgCluster::Stop() {
    // Immediate mode skips the shutdown checkpoint; the next Start runs crash recovery.
    AsServerUser("'" + Tool("pg_ctl") + "' -D '" + m_data + "' -m immediate -w stop >/dev/null 2>&1");
    m_running = false;
}

ffsplatform::ServerLocation PgCluster::Location(const std::string& database) const {
    ffsplatform::ServerLocation location;
    location.parameters = {{"host", m_socketDir}, {"port", std::to_string(Port())}, {"dbname", database},
                           {"user", "postgres"}};
    return location;
}

std::string PgCluster::Uri(const std::string& database, const std::string& user) const {
    std::string socket;
    // A plain slash would end the host part of the URI: "/tmp/s" becomes "%2Ftmp%2Fs".
    for (const char c : m_socketDir) socket += c == '/' ? std::string("%2F") : std::string(1, c);
    return "postgresql://" + user + "@" + socket + ":" + std::to_string(Port()) + "/" + database;
}

void PgCluster::CreateDatabase(const std::string& database) const {
    // Separate calls, because several statements in one PQexec share a transaction, where neither
    // command may run. FORCE ends sessions still connected.
    Sql("postgres", "DROP DATABASE IF EXISTS \"" + database + "\" WITH (FORCE)");
    Sql("postgres", "CREATE DATABASE \"" + database + "\"");
}

void PgCluster::Sql(const std::string& database, const std::string& statements) const { Execute(database, statements); }

std::string PgCluster::Value(const std::string& database, const std::string& query) const {
    return Execute(database, query);
}

std::string PgCluster::Execute(const std::string& database, const std::string& statements) const {
    const std::string port = std::to_string(Port());
    const char* keywords[] = {"host", "port", "dbname", "user", nullptr};
    const char* values[] = {m_socketDir.c_str(), port.c_str(), database.c_str(), "postgres", nullptr};
    PGconn* connection = PQconnectdbParams(keywords, values, 0);
    std::string error, value;
    if (PQstatus(connection) != CONNECTION_OK) {
        error = PQerrorMessage(connection);
    } else {
        PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
        // With several statements, only the last result comes back.
        PGresult* result = PQexec(connection, statements.c_str());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) error = PQresultErrorMessage(result);
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0 && PQnfields(result) > 0) value = PQgetvalue(result, 0, 0);
        PQclear(result);
    }
    PQfinish(connection);
    // Thrown only after the result and connection are released.
    if (!error.empty()) throw std::runtime_error("SQL on the test cluster failed: " + error);
    return value;
}

}  // namespace ffstest
