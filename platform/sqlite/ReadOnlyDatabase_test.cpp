#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/libdb/FileDamage.h"
#include "testsupport/libdb/FileWriter.h"
#include <ffsearch/host/sqlite/ReadOnlyDatabase.h>

namespace {

// CountRows gives the rows of table t, or -1 when the query fails.
int CountRows(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &statement, nullptr) != SQLITE_OK) return -1;
    const int rows = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return rows;
}

// A parked handle serves the next open of its path while the file stays the same; a file replaced
// since is opened again, and what no open took is closed on request.
TEST(ReadOnlyDatabaseTest, ParkedHandleServesTheNextOpenOfTheSameFileOnly) {
    ffstest::TempDir dir;
    const std::string path = dir.File("data.db");
    ffstest::MakeSqliteFile(path, "CREATE TABLE t(x); INSERT INTO t VALUES(1);");
    int opens = 0;
    const auto previous = ffsplatform::SetOpenObserver([&opens](const std::string&) { ++opens; });

    sqlite3* first = ffsplatform::OpenReadOnlyDatabase(path, nullptr);
    ASSERT_NE(first, nullptr);
    ffsplatform::ParkDatabase(path, first);
    sqlite3* again = ffsplatform::OpenReadOnlyDatabase(path, nullptr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(CountRows(again), 1);
    sqlite3* second = ffsplatform::OpenReadOnlyDatabase(path, nullptr);  // taken once only
    EXPECT_NE(second, again);
    EXPECT_EQ(opens, 2);
    sqlite3_close(second);

    // Replaced by another version: the parked handle is closed, the new file opened.
    ffsplatform::ParkDatabase(path, again);
    ffstest::MakeSqliteFile(dir.File("new.db"), "CREATE TABLE t(x); INSERT INTO t VALUES(1), (2);");
    ASSERT_EQ(std::rename(dir.File("new.db").c_str(), path.c_str()), 0);
    sqlite3* replaced = ffsplatform::OpenReadOnlyDatabase(path, nullptr);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(opens, 3);
    EXPECT_EQ(CountRows(replaced), 2);

    ffsplatform::ParkDatabase(path, replaced);
    ffsplatform::CloseParkedDatabases();
    sqlite3* fresh = ffsplatform::OpenReadOnlyDatabase(path, nullptr);
    EXPECT_EQ(opens, 4);
    sqlite3_close(fresh);
    ffsplatform::SetOpenObserver(previous);
}

TEST(ReadOnlyDatabaseTest, OpensForReadingOnlyAndNeverCreates) {
    ffstest::TempDir dir;
    const std::string path = dir.File("data.db");
    ffstest::MakeSqliteFile(path, "CREATE TABLE t(x); INSERT INTO t VALUES(1);");
    std::string error;
    sqlite3* db = ffsplatform::OpenReadOnlyDatabase(path, &error);
    ASSERT_NE(db, nullptr) << error;
    EXPECT_EQ(CountRows(db), 1);
    EXPECT_NE(sqlite3_exec(db, "INSERT INTO t VALUES(2)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    for (const std::string& bad : {dir.File("missing.db"), dir.Write("text", "not a database at all, ok?"),
                                   dir.Path(), std::string()}) {
        SCOPED_TRACE(bad);
        error.clear();
        EXPECT_EQ(ffsplatform::OpenReadOnlyDatabase(bad, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(std::ifstream(dir.File("missing.db")).good());
}

TEST(ReadOnlyDatabaseTest, NameThatLooksLikeAUriIsTheFileItNames) {
    ffstest::TempDir dir;
    ffstest::MakeSqliteFile(dir.File("made.db"), "CREATE TABLE t(x); INSERT INTO t VALUES(1), (2);");
    ASSERT_EQ(std::rename(dir.File("made.db").c_str(), dir.File("file:data.db").c_str()), 0);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    std::string error;
    sqlite3* db = ffsplatform::OpenReadOnlyDatabase("file:data.db", &error);
    EXPECT_EQ(::chdir(cwd), 0);
    ASSERT_NE(db, nullptr) << error;
    EXPECT_EQ(CountRows(db), 2);
    sqlite3_close(db);
}

// A WAL-mode file that nobody has open is read from its main file alone; once a writer folds its
// WAL into that file, the connection's cached pages are of another version, so it reads no more.
TEST(ReadOnlyDatabaseTest, WalFileReadAloneFailsOnceAWriterChangesIt) {
    ffstest::TempDir dir;
    const std::string path = dir.File("data.db");
    ffstest::MakeSqliteFile(path, "CREATE TABLE t(x); INSERT INTO t VALUES(1);");
    ffstest::SetWalMode(path);
    std::string error;
    sqlite3* db = ffsplatform::OpenReadOnlyDatabase(path, &error);
    ASSERT_NE(db, nullptr) << error;
    EXPECT_EQ(CountRows(db), 1);
    EXPECT_EQ(ffstest::FolderListing(dir.Path()).size(), 1u);

    ffstest::FileWriter writer(path);
    ASSERT_EQ(writer.Write("INSERT INTO t VALUES(2)"), SQLITE_OK);
    EXPECT_EQ(CountRows(db), 1);
    ASSERT_EQ(writer.Exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    EXPECT_EQ(CountRows(db), -1);
    EXPECT_NE(ffsplatform::ReadErrorMessage(db, SQLITE_INTERRUPT).find("changed"), std::string::npos);
    sqlite3_close(db);
}

}  // namespace

namespace {

// BoundedStatementTest opens a file made by a script for the tests of the statement bounds.
class BoundedStatementTest : public ::testing::Test {
protected:
    void TearDown() override { sqlite3_close(m_db); }

    void Open(const std::string& script) {
        const std::string path = m_dir.File("data.db");
        ffstest::MakeSqliteFile(path, "CREATE TABLE t(x); INSERT INTO t VALUES(1);" + script);
        std::string error;
        m_db = ffsplatform::OpenReadOnlyDatabase(path, &error);
        ASSERT_NE(m_db, nullptr) << error;
    }

    // Run steps `sql` to its end and gives the result code.
    int Run(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        int result = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        while (result == SQLITE_OK && (result = sqlite3_step(statement)) == SQLITE_ROW) result = SQLITE_OK;
        sqlite3_finalize(statement);
        return result;
    }

    ffstest::TempDir m_dir;
    sqlite3* m_db = nullptr;
};

// Four thousand rows of a kilobyte each: four megabytes, twice the page cache, though the file asks
// for a cache of 400 megabytes.
const char* const kWideTable =
    "PRAGMA default_cache_size = 100000;"
    "CREATE TABLE wide(x); WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 4000) "
    "INSERT INTO wide SELECT randomblob(1000) FROM r;";

TEST_F(BoundedStatementTest, EndlessStatementIsStoppedAsAReadError) {
    Open("");
    EXPECT_EQ(Run("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r"),
              SQLITE_INTERRUPT);
    EXPECT_NE(ffsplatform::ReadErrorMessage(m_db, SQLITE_INTERRUPT).find("more work"), std::string::npos);
    // The budget belongs to one run: the connection reads on.
    EXPECT_EQ(Run("SELECT x FROM t"), SQLITE_DONE);
}

TEST_F(BoundedStatementTest, ScansOfTheWholeFileRunAgainAndAgain) {
    Open(kWideTable);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Run("SELECT count(*), sum(length(x)) FROM wide"), SQLITE_DONE);
}

TEST_F(BoundedStatementTest, SortBeyondThePageCacheFailsWithoutATemporaryFile) {
    Open(kWideTable);
    // The spill file that SQLite would sort in is refused.
    const int result = Run("SELECT x FROM wide ORDER BY random()");
    EXPECT_NE(result, SQLITE_DONE);
    EXPECT_NE(result, SQLITE_INTERRUPT);
    EXPECT_EQ(Run("SELECT x FROM wide ORDER BY random() LIMIT 10"), SQLITE_DONE);
}

TEST_F(BoundedStatementTest, RowOverTheLimitFailsAndOthersReadOn) {
    Open("CREATE TABLE huge(x); INSERT INTO huge VALUES(zeroblob(17 * 1024 * 1024));");
    EXPECT_EQ(Run("SELECT x FROM huge"), SQLITE_TOOBIG);
    EXPECT_EQ(Run("SELECT x FROM t"), SQLITE_DONE);
}

}  // namespace
