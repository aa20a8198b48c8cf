#pragma once

#include <string>

#include "platform/pg/ServerLocation.h"
#include "testsupport/TempDir.h"

namespace ffstest {

// PgCluster is a throw-away PostgreSQL cluster for the tests of one process: initdb in a temporary
// folder, started on a Unix socket of its own (no TCP listener), run as the unprivileged user
// "postgres" when the tests run as root, with the statement statistics (pg_stat_statements) loaded
// for tests that count requests. Shared starts it on first use; it is stopped and removed
// when the process ends. Needs Debian's postgresql (its binaries under /usr/lib/postgresql); a
// test process without them fails at once, so a missing server is never a silent skip.
class PgCluster {
public:
    static PgCluster& Shared();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Location names `database` on this cluster as the superuser, through its socket.
    ffsplatform::ServerLocation Location(const std::string& database) const;
    // Uri gives the same as a postgresql:// URI, for the role `user`.
    std::string Uri(const std::string& database, const std::string& user = "postgres") const;
    // CreateDatabase makes an empty database (dropping one of that name first); Sql runs statements
    // on it as the superuser, outside the plug-in's read-only sessions. Both throw on failure.
    void CreateDatabase(const std::string& database) const;
    void Sql(const std::string& database, const std::string& statements) const;
    // Value runs `query` on it the same way and gives the first value of its result ("" for none).
    std::string Value(const std::string& database, const std::string& query) const;

    // Stop shuts the server down at once (as a crash or a lost network would look to a client);
    // Start brings it back on the same socket.
    void Stop();
    void Start();

    const std::string& SocketDir() const { return m_socketDir; }
    int Port() const { return 5432; }

private:
    PgCluster();
    std::string Tool(const std::string& name) const;
    void AsServerUser(const std::string& command) const;
    std::string Execute(const std::string& database, const std::string& statements) const;

    TempDir m_dir;
    std::string m_bin;
    std::string m_data;
    std::string m_socketDir;
    bool m_running = false;
};

}  // namespace ffstest
