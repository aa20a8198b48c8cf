/*
 * Checks how several holders share one read transaction: the first Hold begins it, giving back the
 * last share ends it, and a Hold after SQLite dropped it begins another. The tests watch this
 * through IsOpen, which reads the connection's autocommit state. The fixture shares the connection
 * with the snapshot, so a test can end the transaction with plain SQL without the snapshot taking
 * part.
 */
#include "platform/libdb/ReadSnapshot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"

namespace {

using ffsplatform::ReadSnapshot;
using ffsplatform::ReadSnapshotHold;

class ReadSnapshotTest : public ::testing::Test {
protected:
    std::shared_ptr<ReadSnapshot> MakeSnapshot(const std::string& name) {
        const std::string path = m_dir.File(name);
        ffstest::MakeSqliteFile(path, "CREATE TABLE t(a); INSERT INTO t VALUES(1);");
        m_connection = ffsplatform::OpenLibraryConnection(path.c_str());
        return std::make_shared<ReadSnapshot>(m_connection);
    }

    ffstest::TempDir m_dir;
    ffsplatform::SqliteConnection m_connection;
};

TEST_F(ReadSnapshotTest, OpenWhileAnyHolderHoldsIt) {
    const std::shared_ptr<ReadSnapshot> snapshot = MakeSnapshot("a.db");
    EXPECT_FALSE(snapshot->IsOpen());
    auto first = std::make_unique<ReadSnapshotHold>();
    ReadSnapshotHold second;
    first->Hold(snapshot);
    EXPECT_TRUE(snapshot->IsOpen());
    second.Hold(snapshot);
    second.Hold(snapshot);  // holding again adds no share
    // The holder count falls from 2 to 1, so no COMMIT runs yet.
    first.reset();
    EXPECT_TRUE(snapshot->IsOpen());
    second.Release();
    EXPECT_FALSE(snapshot->IsOpen());
    second.Release();  // nothing left to give back
    EXPECT_FALSE(snapshot->IsOpen());

    const std::shared_ptr<ReadSnapshot> other = MakeSnapshot("b.db");
    second.Hold(snapshot);
    // Changing snapshots gives the old share back first: the count of `snapshot` falls from 1 to
    // 0, which commits it.
    second.Hold(other);
    EXPECT_FALSE(snapshot->IsOpen());
    EXPECT_TRUE(other->IsOpen());
    second.Hold(nullptr);
    EXPECT_FALSE(other->IsOpen());
}

// SQLite rolls a transaction back by itself after some errors; the next query of a holder begins a
// new one, and the last holder's commit still leaves the connection in autocommit.
TEST_F(ReadSnapshotTest, RenewedAfterSQLiteEndedIt) {
    const std::shared_ptr<ReadSnapshot> snapshot = MakeSnapshot("a.db");
    {
        ReadSnapshotHold hold;
        hold.Hold(snapshot);
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(m_connection.get(), "ROLLBACK", nullptr, nullptr, nullptr));
        EXPECT_FALSE(snapshot->IsOpen());
        hold.Hold(snapshot);
        EXPECT_TRUE(snapshot->IsOpen());
        // No Hold follows this time, so the destructor's Release finds autocommit on and skips the
        // COMMIT.
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(m_connection.get(), "ROLLBACK", nullptr, nullptr, nullptr));
    }
    EXPECT_FALSE(snapshot->IsOpen());
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(m_connection.get(), "SELECT a FROM t", nullptr, nullptr, nullptr));
}

}  // namespace
