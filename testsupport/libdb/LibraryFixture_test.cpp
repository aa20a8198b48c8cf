/*
 * Writes libraries with the fixture into temporary folders, reads the files back through plain
 * SQLite and compares the rows. One test covers the quoting of texts and the property rules, the
 * other how partitions map to listed names and files. Both read through Rows, which opens
 * read-only, so a file that was not written counts as a failure instead of being created.
 */
#include "testsupport/libdb/LibraryFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <boost/filesystem/operations.hpp>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"

namespace {

using ffstest::LibPartition;
using ffstest::LibraryFixture;

// Rows gives the first column of every row of `sql` on the file at `path`, as text.
std::vector<std::string> Rows(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr)) << sqlite3_errmsg(db);
    // The EXPECT checks above do not stop the function, so a failed prepare arrives here with a
    // null statement and Rows gives an empty list.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        // An SQL NULL has no text pointer; it is shown as the word NULL.
        rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

TEST(LibraryFixtureTest, StoresTextsAsTheyStandAndRulesForCaseInsensitiveLookup) {
    ffstest::TempDir dir;
    LibraryFixture library;
    library.AddPropertyRule("Value", 200, true, true).AddPropertyRule("it's'; DROP TABLE property_rules; --");
    const std::string file = library.Write(dir.Path());
    EXPECT_EQ(std::vector<std::string>{"200|1|1"},
              Rows(file,
                   "SELECT storage_type || '|' || ignore_notation || '|' || transferred_from_pdb "
                   "FROM property_rules WHERE name = 'VALUE' COLLATE NOCASE"));
    // The second rule was added with the default storage type 0 and the first with 200, so this
    // condition picks the second without quoting its name again.
    EXPECT_EQ(std::vector<std::string>{"it's'; DROP TABLE property_rules; --"},
              Rows(file, "SELECT name FROM property_rules WHERE storage_type = 0"));
    EXPECT_EQ("'a''b'", LibraryFixture::SqlQuote("a'b"));
    // The explicit length 3 keeps the bytes after the NUL, and hex shows all of them: 61, 00, 62.
    EXPECT_EQ(std::vector<std::string>{"610062"},
              Rows(file, "SELECT hex(" + LibraryFixture::SqlQuote(std::string("a\0b", 3)) + ")"));

    ffstest::TempDir other;
    LibraryFixture bare;
    const std::string bareFile = bare.OmitPropertyRules().Write(other.Path());
    // A query on the missing table itself would fail to prepare, so the schema table is asked
    // instead.
    EXPECT_TRUE(Rows(bareFile, "SELECT name FROM sqlite_master WHERE name = 'property_rules'").empty());
}

TEST(LibraryFixtureTest, WritesPartitionFilesAsDescribed) {
    ffstest::TempDir dir;
    LibPartition left, right, missing;
    // Neither sets `file`, so both partitions resolve to Caps.pdb and differ only in their listed
    // names.
    left.name = right.name = "Caps";
    left.listedAs = "a/Caps.pdb";
    right.listedAs = "b\\Caps.pdb";
    missing.name = "Gone";
    missing.writeFile = false;
    LibPartition nested;
    nested.name = "Deep";
    nested.file = "sub/dir/deep.pdb";
    LibraryFixture library;
    library.AddScheme("Main", true)
        .AddPartition("Main", left)
        .AddPartition("Main", right)
        .AddPartition("Main", missing)
        .AddPartition("Main", nested)
        .AddSymbolPartition("Main", "Logic")
        .AddPart("Caps", "C1")
        .AddPart("Deep", "D1");
    const std::string file = library.Write(dir.Path());

    EXPECT_EQ((std::vector<std::string>{"a/Caps.pdb", "b\\Caps.pdb", "Gone.pdb", "Deep.pdb", "Logic"}),
              Rows(file, "SELECT listed_name FROM lib_partitions ORDER BY id"));
    // Gone.pdb is recorded although writeFile is false.
    EXPECT_EQ((std::vector<std::string>{"Caps.pdb", "Caps.pdb", "Gone.pdb", "sub/dir/deep.pdb", "NULL"}),
              Rows(file, "SELECT file FROM lib_partitions ORDER BY id"));
    // The shared file is written once, so C1 appears once although two partitions name the file.
    EXPECT_EQ(std::vector<std::string>{"C1"},
              Rows(dir.File("Caps.pdb"), "SELECT part_number FROM pdb_parts"));
    EXPECT_EQ(std::vector<std::string>{"D1"},
              Rows(dir.File("sub/dir/deep.pdb"), "SELECT part_number FROM pdb_parts"));
    EXPECT_FALSE(boost::filesystem::exists(dir.File("Gone.pdb")));
    // Logic exists, but as a symbol partition, which cannot hold parts.
    EXPECT_THROW(library.AddPart("Logic", "X"), std::invalid_argument);
}

}  // namespace
