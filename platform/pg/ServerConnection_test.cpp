/*
 * Exercises PostgreSQL sessions, cursors and the read-ahead row walk against a real server run by
 * the test cluster. The fixture fills a table of 100000 numbered rows before each test, and the
 * expected counts derive from that number. Request counts are checked as differences of
 * RoundTrips, so it matters which objects are destroyed before the second reading. Two tests stop
 * the cluster they share with the others and have to start it again before they end.
 */
#include "platform/pg/ServerConnection.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "testsupport/pg/PgCluster.h"

namespace ffsplatform {
namespace {

class ServerConnectionTest : public ::testing::Test {
protected:
    // The rows are n = 1 to 100000 with names 'P1' to 'P100000'. Tests may change them, since this
    // runs again before each test.
    void SetUp() override {
        m_cluster.CreateDatabase("conn");
        m_cluster.Sql("conn",
                      "CREATE TABLE parts (n integer PRIMARY KEY, name text);"
                      "INSERT INTO parts SELECT g, 'P' || g FROM generate_series(1, 100000) g;");
    }
    // A failed connection is reported here but still returned as null, so callers assert on the
    // result before using it.
    std::unique_ptr<ServerConnection> Connect(ServerSettings settings = {}) {
        std::string error;
        auto connection = ServerConnection::Open(m_cluster.Location("conn"), settings, &error);
        EXPECT_TRUE(connection) << error;
        return connection;
    }
    // StartReading begins a snapshot and reads the first 10 parts through a cursor, which it gives.
    static std::unique_ptr<ServerCursor> StartReading(ServerConnection* connection) {
        // The helper returns a value, which rules out ASSERT macros, so callers check the cursor
        // themselves. They must also keep the connection alive longer than the cursor.
        std::string error;
        EXPECT_TRUE(connection->Begin(&error)) << error;
        auto cursor = ServerCursor::Open(connection, "SELECT n FROM parts ORDER BY n", {}, &error);
        EXPECT_TRUE(cursor && cursor->Fetch(10, &error)) << error;
        return cursor;
    }
    // Count reads every row of `sql` through a cursor in batches of `batch`; -1 when a fetch fails.
    static long Count(ServerConnection* connection, const std::string& sql, int batch, std::string* error) {
        auto cursor = ServerCursor::Open(connection, sql, {}, error);
        if (!cursor) return -1;
        // Only an empty result ends the count. With 100000 rows and a batch of 100000, the first
        // fetch brings them all and a second, empty one is still needed.
        long rows = 0;
        for (;;) {
            ServerResult result = cursor->Fetch(batch, error);
            if (!result) return -1;
            if (PQntuples(result.get()) == 0) return rows;
            rows += PQntuples(result.get());
        }
    }

    ffstest::PgCluster& m_cluster = ffstest::PgCluster::Shared();
};

TEST_F(ServerConnectionTest, CursorReadsEveryRowInBatches) {
    auto connection = Connect();
    ASSERT_TRUE(connection);
    std::string error;
    ASSERT_TRUE(connection->Begin(&error)) << error;
    const std::uint64_t before = connection->RoundTrips();
    // The cursor is local to Count, so its CLOSE has been sent when RoundTrips is read again. End
    // comes after the check and stays out of the sum.
    EXPECT_EQ(Count(connection.get(), "SELECT n, name FROM parts ORDER BY n", 5000, &error), 100000) << error;
    // DECLARE, 20 full batches, the empty one that ends the query, CLOSE.
    EXPECT_EQ(connection->RoundTrips() - before, 23u);
    connection->End();
}

TEST_F(ServerConnectionTest, ValuesAreBoundNeverSpliced) {
    auto connection = Connect();
    ASSERT_TRUE(connection);
    std::string error;
    // Spliced into the text, this value would turn the condition into name = 'P1' OR '1'='1' and
    // count all 100000 rows. Bound, it is one odd name that no row has.
    const ServerResult result =
        connection->Execute("SELECT count(*) FROM parts WHERE name = $1", {"P1' OR '1'='1"}, &error);
    ASSERT_TRUE(result) << error;
    EXPECT_STREQ(PQgetvalue(result.get(), 0, 0), "0");
}

TEST_F(ServerConnectionTest, SessionIsReadOnly) {
    auto connection = Connect();
    ASSERT_TRUE(connection);
    std::string error;
    EXPECT_FALSE(connection->Execute("DELETE FROM parts", {}, &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_NE(error.find("database conn"), std::string::npos) << error;
}

TEST_F(ServerConnectionTest, SnapshotDoesNotSeeACommitMadeDuringIt) {
    auto connection = Connect();
    ASSERT_TRUE(connection);
    std::string error;
    auto cursor = StartReading(connection.get());
    ASSERT_TRUE(cursor);
    // PostgreSQL fixes a repeatable-read snapshot at the transaction's first query, not at BEGIN,
    // so the 10 rows read before this change are what pin the old version.
    m_cluster.Sql("conn", "DELETE FROM parts WHERE n > 50000; INSERT INTO parts VALUES (200000, 'new');");
    long rows = 10;
    for (;;) {
        ServerResult result = cursor->Fetch(10000, &error);
        ASSERT_TRUE(result) << error;
        if (PQntuples(result.get()) == 0) break;
        rows += PQntuples(result.get());
    }
    EXPECT_EQ(rows, 100000);
    // The cursor lives inside the transaction, so it is closed before End.
    cursor.reset();
    connection->End();
    EXPECT_EQ(Count(connection.get(), "SELECT n FROM parts", 100000, &error), -1)
        << "a cursor needs a snapshot";
    ASSERT_TRUE(connection->Begin(&error)) << error;
    // The new snapshot sees the change: 100000 rows less the 50000 deleted, plus the one inserted,
    // make 50001.
    EXPECT_EQ(Count(connection.get(), "SELECT n FROM parts", 100000, &error), 50001) << error;
}

TEST_F(ServerConnectionTest, StatementTimeoutIsAFailureThatNamesTheServer) {
    ServerSettings settings;
    settings.statementMilliseconds = 100;
    auto connection = Connect(settings);
    ASSERT_TRUE(connection);
    std::string error;
    EXPECT_FALSE(connection->Execute("SELECT pg_sleep(5)", {}, &error));
    EXPECT_NE(error.find("statement timeout"), std::string::npos) << error;
    EXPECT_NE(error.find("PostgreSQL server " + m_cluster.SocketDir() + " port 5432 database conn"),
              std::string::npos)
        << error;
}

TEST_F(ServerConnectionTest, UnreachableServerIsSaidWithWhereItWasLooked) {
    ServerLocation location = m_cluster.Location("conn");
    // Relies on the cluster listing the host first. libpq takes a host that begins with a slash as
    // a socket directory, and no server listens in this one.
    location.parameters[0].second = m_cluster.SocketDir() + "/none";
    std::string error;
    EXPECT_FALSE(ServerConnection::Open(location, {}, &error));
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
    EXPECT_NE(error.find(m_cluster.SocketDir() + "/none"), std::string::npos) << error;
    EXPECT_NE(error.find("database conn"), std::string::npos) << error;
}

TEST_F(ServerConnectionTest, LostConnectionMidCursorIsNeverAnEnd) {
    auto connection = Connect();
    ASSERT_TRUE(connection);
    std::string error;
    auto cursor = StartReading(connection.get());
    ASSERT_TRUE(cursor);
    // Only EXPECT checks follow until Start: a failing ASSERT would leave the test at once, with
    // the shared cluster still stopped.
    m_cluster.Stop();
    EXPECT_FALSE(cursor->Fetch(10, &error));
    EXPECT_NE(error.find("the connection was lost"), std::string::npos) << error;
    cursor.reset();
    m_cluster.Start();
}

// The rows of a query come whole and in order while each next batch is fetched ahead, in as many
// requests as without; a server lost meanwhile is a failure, never an end.
TEST_F(ServerConnectionTest, RowsComeInOrderWithTheNextBatchFetchedAhead) {
    std::shared_ptr<ServerConnection> connection = Connect();
    ASSERT_TRUE(connection);
    std::string error;
    const std::uint64_t before = connection->RoundTrips();
    {
        auto rows = ServerRows::Start(connection, "SELECT n FROM parts ORDER BY n", &error);
        ASSERT_TRUE(rows) << error;
        long count = 0;
        while (!rows->AtEnd()) {
            ASSERT_EQ(std::stol(rows->Value(0)), ++count);
            ASSERT_TRUE(rows->Next(&error)) << error;
        }
        EXPECT_EQ(count, 100000);
    }
    // BEGIN, DECLARE, batches of 1,000 to 64,000 rows (the seventh one short), CLOSE, ROLLBACK.
    EXPECT_EQ(connection->RoundTrips() - before, 11u);

    auto rows = ServerRows::Start(connection, "SELECT n FROM parts ORDER BY n", &error);
    ASSERT_TRUE(rows) << error;
    m_cluster.Stop();
    bool failed = false;
    // Rows that arrived before the stop can still be walked, so the failure may show only some
    // batches later. The bound on count ends the loop even if no step fails.
    for (long count = 0; !failed && !rows->AtEnd() && count <= 100000; ++count) failed = !rows->Next(&error);
    EXPECT_TRUE(failed);
    EXPECT_NE(error.find("the connection was lost"), std::string::npos) << error;
    rows.reset();
    m_cluster.Start();
}

}  // namespace
}  // namespace ffsplatform
