/*
 * Tests the SQLite wrapper on a small database of two rows, then the helpers that open a search
 * database and quote table names. The query tests follow a result from its first row past its end,
 * and check that bad fields, bad statements and writes throw. Others check that a query survives
 * its database object and that failed opens create no file. Each test in the fixture gets its own
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <string>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include <ffsearch/host/search/CppSQLite3.h>
#include <ffsearch/host/search/SQLStaticTools.h>

namespace {

using SearchPlugin::SQLStaticTools;

class SearchDatabaseTest : public ::testing::Test {
protected:
    // Gives one row with a NULL and one without, so both kinds of field can be read.
    std::string MakeDatabase() {
        const std::string path = m_dir.File("search.db");
        ffstest::MakeSqliteFile(path,
                                "CREATE TABLE t(a TEXT, b TEXT);"
                                "INSERT INTO t VALUES('one', NULL), ('two', 'zwei');");
        return path;
    }
    ffstest::TempDir m_dir;
};

TEST_F(SearchDatabaseTest, QueryWalksRowsAndReadsNullAsEmptyText) {
    CppSQLite3DB db;
    db.open(MakeDatabase().c_str());
    // The order is fixed by the query, so "one" with its NULL comes first and "two" second.
    CppSQLite3Query query = db.execQuery("SELECT a, b FROM t ORDER BY a");
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(query.numFields(), 2);
    EXPECT_STREQ(query.fieldValue(0), "one");
    EXPECT_TRUE(query.fieldIsNull(1));
    EXPECT_STREQ(query.fieldValue(1), "");
    query.nextRow();
    EXPECT_STREQ(query.fieldValue(1), "zwei");
    EXPECT_FALSE(query.fieldIsNull(1));
    query.nextRow();
    EXPECT_TRUE(query.eof());
    // Stepping on at the end neither restarts the statement nor fails.
    query.nextRow();
    EXPECT_TRUE(query.eof());
}

TEST_F(SearchDatabaseTest, FieldTextsReadARowAsFieldValueDoesWithNullForNull) {
    CppSQLite3DB db;
    db.open(MakeDatabase().c_str());
    // The extra columns cover an integer read as text, an empty blob, and a blob whose bytes 0x68
    // and 0x69 read as "hi".
    CppSQLite3Query query = db.execQuery("SELECT a, b, 7, x'', x'6869' FROM t ORDER BY a");
    const char* texts[5] = {};
    query.fieldTexts(5, texts);
    EXPECT_STREQ(texts[0], "one");
    EXPECT_EQ(texts[1], nullptr);
    EXPECT_STREQ(texts[2], "7");
    EXPECT_STREQ(texts[3], "");
    EXPECT_STREQ(texts[4], "hi");
    query.nextRow();
    // Fewer texts than columns may be asked for; the other array slots are not written.
    query.fieldTexts(2, texts);
    EXPECT_STREQ(texts[1], "zwei");
    // The row has 5 columns, so a count of 6 reaches for index 5.
    EXPECT_THROW(query.fieldTexts(6, texts), CppSQLite3Exception);
    query.nextRow();
    // Index 0 exists, but after the second row there is no current row to read.
    EXPECT_THROW(query.fieldTexts(1, texts), CppSQLite3Exception);
}

TEST_F(SearchDatabaseTest, FieldsOutsideTheRowThrow) {
    CppSQLite3DB db;
    db.open(MakeDatabase().c_str());
    CppSQLite3Query query = db.execQuery("SELECT a FROM t");
    // With one column only index 0 is valid, so these are its two nearest neighbours.
    for (const int field : {-1, 1}) {
        SCOPED_TRACE(field);
        EXPECT_THROW(query.fieldValue(field), CppSQLite3Exception);
        EXPECT_THROW(query.fieldIsNull(field), CppSQLite3Exception);
    }
    // The condition is false for every row, so the first step inside execQuery already reaches the
    // end.
    CppSQLite3Query none = db.execQuery("SELECT a FROM t WHERE 0");
    EXPECT_TRUE(none.eof());
    EXPECT_THROW(none.fieldValue(0), CppSQLite3Exception);
    // A query without a statement throws from nextRow, whereas one that has reached its end
    // returns quietly.
    CppSQLite3Query empty;
    EXPECT_THROW(empty.nextRow(), CppSQLite3Exception);
}

TEST_F(SearchDatabaseTest, BadStatementsThrowWithSqliteMessage) {
    CppSQLite3DB db;
    db.open(MakeDatabase().c_str());
    const struct {
        const char* sql;
        const char* message;
    } cases[] = {
        {"SELECT a FROM missing", "no such table: missing"},
        {"SELEKT 1", "syntax error"},
        {"", "no statement"},
        {"INSERT INTO t VALUES('x', 'y')", "readonly"},
        {"DROP TABLE t", "readonly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            db.execQuery(c.sql);
            // Reached only when execQuery did not throw.
            ADD_FAILURE() << "no exception";
        } catch (const CppSQLite3Exception& error) {
            // Only part of the message is compared, since SQLite adds details around it.
            EXPECT_NE(std::string(error.errorMessage()).find(c.message), std::string::npos)
                << error.errorMessage();
            EXPECT_NE(error.errorCode(), 0);
        }
    }
    // Both rows are still there, so neither the INSERT nor the DROP had an effect.
    EXPECT_EQ(db.execQuery("SELECT count(*) FROM t").fieldValue(0), std::string("2"));
}

TEST_F(SearchDatabaseTest, QueryOutlivesItsDatabaseObject) {
    // Declared outside the block, so that it still holds its statement when the database object
    // has closed its connection.
    CppSQLite3Query query;
    {
        CppSQLite3DB db;
        db.open(MakeDatabase().c_str());
        query = db.execQuery("SELECT a FROM t ORDER BY a");
    }
    EXPECT_STREQ(query.fieldValue(0), "one");
    // Stepping needs the connection too, which shows that the close was really deferred.
    query.nextRow();
    EXPECT_STREQ(query.fieldValue(0), "two");
}

TEST_F(SearchDatabaseTest, InitDbNeverCreatesAndGivesAClosedObjectOnFailure) {
    const std::string missing = m_dir.File("missing.db");
    // Even with the create flag set, a missing file must stay missing.
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create);
        const auto db = SQLStaticTools::InitDB(missing, create);
        ASSERT_TRUE(db);
        EXPECT_FALSE(db->isOpen());
        // The object returned is usable but closed, so the failure shows up as an exception on the
        // first query.
        EXPECT_THROW(db->execQuery("SELECT 1"), CppSQLite3Exception);
    }
    EXPECT_FALSE(boost::filesystem::exists(missing));

    const std::string path = MakeDatabase();
    EXPECT_TRUE(SQLStaticTools::InitDB(path, false)->isOpen());
    // A NUL would make the path name the file in front of it.
    EXPECT_FALSE(SQLStaticTools::InitDB(path + std::string(1, '\0') + ".other", false)->isOpen());

    CppSQLite3DB direct;
    // open throws where InitDB gives back a closed object.
    EXPECT_THROW(direct.open(missing.c_str()), CppSQLite3Exception);
    EXPECT_THROW(direct.open(nullptr), CppSQLite3Exception);
    EXPECT_FALSE(boost::filesystem::exists(missing));
}

// The name is wrapped in double quotes and each quote inside it is doubled, so a lone quote
// becomes four: the opening one, two for the name and the closing one. Brackets, semicolons and
// dashes then stay part of the name.
TEST(DecorateTable, QuotesAsOneIdentifier) {
    const struct {
        std::string table;
        std::string decorated;
    } cases[] = {
        {"Symbols", "\"Symbols\""},
        {"", "\"\""},
        {"a\"b", "\"a\"\"b\""},
        {"\"", "\"\"\"\""},
        {"x]; DROP TABLE y; --", "\"x]; DROP TABLE y; --\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(SearchPlugin::SQLStaticToolsBase::DecorateTable(c.table), c.decorated);
    }
}

}  // namespace
