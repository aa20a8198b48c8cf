#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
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

}  // namespace
