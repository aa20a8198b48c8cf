/*
 * Checks library loading and the partition queries against real library files written to temporary
 * directories. A test describes schemes and partitions in a LibraryFixture, writes them as a file,
 * loads that file into a CLibServer and queries it through CLibSchemePartition. Later tests swap
 * the library under a live query object, load files that are no library, and damage pages behind
 * an intact schema. Outputs are often preset, so that a call which fails can be seen to have left
 * them alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/libdb/Arrays.h"
#include "testsupport/libdb/FileDamage.h"
#include "testsupport/libdb/LibraryFixture.h"
#include <ffsearch/host/libdb/CLibSchemePartition.h>
#include <ffsearch/host/libdb/CLibServer.h>

namespace {

using ffstest::Items;
using ffstest::kPartsPartition;
using ffstest::kSymbolPartition;
using ffstest::LibPartition;
using ffstest::LibraryFixture;
using ffstest::Untouched;

// GoogleTest builds a new fixture object for each test, so what one test adds to m_library never
// reaches another.
class LibServerTest : public ::testing::Test {
protected:
    // MakeLibrary writes a library with two schemes: "Main" (the default) and "Spare".
    std::string MakeLibrary() {
        // Listed name and file differ here, which lets a test tell which of the two columns a
        // query returned.
        LibPartition listedWithPath;
        listedWithPath.name = "Caps";
        listedWithPath.listedAs = "lib/parts/Caps.pdb";
        listedWithPath.file = "db/caps.pdb";
        // Partitions are added in the order the listing should give them back, with the two types
        // interleaved. "Spare" gets no AddScheme call: adding a partition to it is enough to
        // create it.
        m_library.AddScheme("Main", true)
            .AddPartsPartition("Main", "Resistors")
            .AddSymbolPartition("Main", "Logic", "symbols\\Logic")
            .AddPartition("Main", listedWithPath)
            .AddSymbolPartition("Main", "Analog")
            .AddPartsPartition("Spare", "Spare");
        return m_library.Write(m_dir.Path());
    }

    // Open gives a server with `file` loaded; the load result goes to `loaded`.
    std::unique_ptr<CLibServer> Open(const std::string& file, long* loaded = nullptr) {
        // The server comes back even when Load fails, and that result is not checked here; a test
        // that cares passes `loaded`. Init has to come first, because Load refuses to work before
        // it.
        auto server = std::make_unique<CLibServer>(nullptr);
        EXPECT_EQ(0, server->Init());
        const long result = server->Load(file.c_str(), 1);
        if (loaded != nullptr) *loaded = result;
        return server;
    }

    // An empty list can mean either a failed call or a scheme with nothing of that type, so
    // callers that must tell them apart pass `result`.
    std::vector<std::string> List(CLibServer& server, int type, const char* scheme, long* result = nullptr) {
        CLibSchemePartition partitions(&server);
        partitions.m_partitionType = type;
        CStringArray names;
        const long code = partitions.GetSchemePartitionListByType(scheme, &names);
        if (result != nullptr) *result = code;
        return Items(names);
    }

    ffstest::TempDir m_dir;
    // Descriptions add up until Write, so a test may add its own partitions before it calls
    // MakeLibrary.
    LibraryFixture m_library;
};

TEST_F(LibServerTest, LoadsLibraryOnlyAfterInit) {
    const std::string file = MakeLibrary();
    CLibServer server(nullptr);
    // The file is good, so only the missing Init can make this Load fail.
    EXPECT_NE(0, server.Load(file.c_str(), 1));
    EXPECT_EQ(nullptr, server.GetImpl());
    EXPECT_EQ(0, server.Init());
    EXPECT_EQ(0, server.Load(file.c_str(), 1));
    EXPECT_NE(nullptr, server.GetImpl());
    // A null file name is refused even with a library already open.
    EXPECT_NE(0, server.Load(nullptr, 1));
}

TEST_F(LibServerTest, ListsPartitionsOfSchemeByTypeInOrder) {
    auto server = Open(MakeLibrary());
    // Starts as a failure code, so the 0 expected below must come from the call.
    long result = 1;
    // The listing returns listed_name: Caps appears as "lib/parts/Caps.pdb", not as its file
    // "db/caps.pdb".
    EXPECT_EQ((std::vector<std::string>{"Resistors.pdb", "lib/parts/Caps.pdb"}),
              List(*server, kPartsPartition, "Main", &result));
    EXPECT_EQ(0, result);
    // The scheme is stored as "Main"; finding it as "main" relies on the NOCASE comparison in
    // findScheme.
    EXPECT_EQ((std::vector<std::string>{"symbols\\Logic", "Analog"}),
              List(*server, kSymbolPartition, "main"));
    EXPECT_EQ(std::vector<std::string>{"Spare.pdb"}, List(*server, kPartsPartition, "SPARE"));
    // A known scheme without partitions of the type succeeds with no names, unlike an unknown
    // scheme, which fails.
    EXPECT_TRUE(List(*server, kSymbolPartition, "Spare", &result).empty());
    EXPECT_EQ(0, result);
    EXPECT_TRUE(List(*server, 3, "Main", &result).empty());
    EXPECT_EQ(0, result);
}

TEST_F(LibServerTest, PartitionListAppendsAndFailsForUnknownScheme) {
    auto server = Open(MakeLibrary());
    CLibSchemePartition partitions(server.get());
    partitions.m_partitionType = kPartsPartition;
    CStringArray names;
    // An entry is already present, to show that names go after the caller's own and do not replace
    // them.
    names.Add("kept");
    EXPECT_EQ(0, partitions.GetSchemePartitionListByType("Spare", &names));
    EXPECT_EQ((std::vector<std::string>{"kept", "Spare.pdb"}), Items(names));

    // None of these equals a scheme name. "%" is no wildcard because the query compares with =,
    // the quoted text is bound as plain data, and the trailing space in "Main " counts.
    for (const char* scheme : {"Nope", "(Default)", "", "Main' OR '1'='1", "%", "Main "}) {
        SCOPED_TRACE(scheme);
        EXPECT_NE(0, partitions.GetSchemePartitionListByType(scheme, &names));
        EXPECT_EQ((std::vector<std::string>{"kept", "Spare.pdb"}), Items(names));
    }
    EXPECT_NE(0, partitions.GetSchemePartitionListByType(nullptr, &names));
    EXPECT_NE(0, partitions.GetSchemePartitionListByType("Main", nullptr));
}

TEST_F(LibServerTest, FullPartitionNameResolvesAgainstLibraryFolder) {
    LibPartition absolute;
    absolute.name = "Abs";
    // Stored as an absolute path, so the lookup must return it as it is and not join it to the
    // library folder.
    absolute.file = m_dir.File("elsewhere/abs.pdb");
    // Has to precede MakeLibrary, which writes out whatever m_library holds at that moment.
    m_library.AddPartition("Main", absolute);
    auto server = Open(MakeLibrary());
    CLibSchemePartition partitions(server.get());

    struct Case {
        const char* name;
        long result;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"Resistors", 0, m_dir.File("Resistors.pdb")},
        {"Caps", 0, m_dir.File("db/caps.pdb")},
        {"caps", 0, m_dir.File("db/caps.pdb")},
        {"Abs", 0, m_dir.File("elsewhere/abs.pdb")},
        {"Caps.pdb", 1, "untouched"},  // callers pass the bare name
        {"lib/parts/Caps.pdb", 1, "untouched"},
        {"Logic", 1, "untouched"},  // symbol partitions have no database file
        {"Nope", 1, "untouched"},
        {"Caps' OR '1'='1", 1, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString path("untouched");
        // Any non-zero code is folded to 1, so the table states only success or failure, not a
        // particular code.
        EXPECT_EQ(c.result, partitions.GetFullPartitionName(c.name, &path) != 0 ? 1 : 0);
        EXPECT_EQ(c.path, path.Str());
    }
}

// The query sorts by whether the name matches exactly, then by id. For "res", the row "res" scores
// 1 and "RES" scores 0, so lower.pdb wins although it was added second. For "Res" both score 0 and
// the lower id decides, giving upper.pdb.
TEST_F(LibServerTest, FullPartitionNamePrefersExactLetterCase) {
    LibPartition upper;
    upper.name = "RES";
    upper.file = "upper.pdb";
    LibPartition lower;
    lower.name = "res";
    lower.file = "lower.pdb";
    m_library.AddPartition("Main", upper).AddPartition("Main", lower);
    auto server = Open(m_library.Write(m_dir.Path(), "lib.db"));
    CLibSchemePartition partitions(server.get());
    CString path;
    EXPECT_EQ(0, partitions.GetFullPartitionName("res", &path));
    EXPECT_EQ(m_dir.File("lower.pdb"), path.Str());
    EXPECT_EQ(0, partitions.GetFullPartitionName("RES", &path));
    EXPECT_EQ(m_dir.File("upper.pdb"), path.Str());
    EXPECT_EQ(0, partitions.GetFullPartitionName("Res", &path));
    EXPECT_EQ(m_dir.File("upper.pdb"), path.Str());  // no exact match: the first partition
}

// A file may declare other collations on its name columns than the schema does; the matching rules
// of scheme and partition names stay the same.
TEST_F(LibServerTest, NameMatchingDoesNotDependOnDeclaredCollations) {
    LibPartition upper;
    upper.name = "RES";
    upper.file = "upper.pdb";
    LibPartition lower;
    lower.name = "res";
    lower.file = "lower.pdb";
    m_library.AddScheme("Main", true).AddPartition("Main", upper).AddPartition("Main", lower);
    std::string sql = m_library.LibrarySql();
    // The assertion leaves only the lambda, not the test, but it still marks the test as failed.
    // Without it, a changed schema text would go unedited and the test would pass without testing
    // anything.
    const auto replace = [&sql](const std::string& from, const std::string& to) {
        const size_t at = sql.find(from);
        ASSERT_NE(std::string::npos, at) << from;
        sql.replace(at, from.size(), to);
    };
    // These edits swap the declarations: scheme names lose NOCASE and partition names gain it.
    // "MAIN" is then found only through the collation written in the query. Likewise "res" gets
    // lower.pdb only because the sort spells out BINARY; under the declared NOCASE both rows would
    // tie and the first, upper.pdb, would win.
    replace("name TEXT NOT NULL UNIQUE COLLATE NOCASE,", "name TEXT NOT NULL UNIQUE,");
    replace("  name TEXT NOT NULL,\n  type INTEGER", "  name TEXT NOT NULL COLLATE NOCASE,\n  type INTEGER");
    ffstest::MakeSqliteFile(m_dir.File("declared.db"), sql);
    auto server = Open(m_dir.File("declared.db"));

    EXPECT_EQ((std::vector<std::string>{"RES.pdb", "res.pdb"}), List(*server, kPartsPartition, "MAIN"));
    CLibSchemePartition partitions(server.get());
    CString path;
    EXPECT_EQ(0, partitions.GetFullPartitionName("res", &path));
    EXPECT_EQ(m_dir.File("lower.pdb"), path.Str());
}

// Having no default is a valid answer: with no scheme marked, or no schemes at all, the call
// returns 0 and an empty name.
TEST_F(LibServerTest, DefaultSchemeName) {
    struct Case {
        const char* label;
        std::function<void(LibraryFixture&)> describe;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"default", [](LibraryFixture& f) { f.AddScheme("A").AddScheme("B", true); }, "B"},
        {"none marked", [](LibraryFixture& f) { f.AddScheme("A").AddScheme("B"); }, ""},
        {"no schemes", [](LibraryFixture&) {}, ""},
        {"quoted name", [](LibraryFixture& f) { f.AddScheme("it's \"x\"; --", true); }, "it's \"x\"; --"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case has its own folder and fixture, since schemes added to a shared one would
        // carry over into the next case.
        ffstest::TempDir dir;
        LibraryFixture library;
        c.describe(library);
        auto server = Open(library.Write(dir.Path()));
        CLibSchemePartition partitions(server.get());
        // For the cases that expect an empty name, this shows that the call cleared the string and
        // did not just leave it empty.
        CString name("untouched");
        EXPECT_EQ(0, partitions.GetDefaultSearchSchemeName(&name));
        EXPECT_EQ(c.expected, name.Str());
    }
}

// Quotes in a scheme name are ordinary characters, because the name is bound as ?1 and compared
// whole. The stored name is found, and the one differing only in its last digit is an unknown
// scheme, so that call fails.
TEST_F(LibServerTest, SchemeNamesAreBoundNotSpliced) {
    const char* hostile = "x' OR '1'='1";
    m_library.AddPartsPartition(hostile, "Hostile").AddPartsPartition("Main", "Plain");
    auto server = Open(m_library.Write(m_dir.Path()));
    EXPECT_EQ(std::vector<std::string>{"Hostile.pdb"}, List(*server, kPartsPartition, hostile));
    long result = 0;
    EXPECT_TRUE(List(*server, kPartsPartition, "x' OR '1'='2", &result).empty());
    EXPECT_NE(0, result);
}

TEST_F(LibServerTest, SecondLoadReplacesFirstAndFailedLoadClosesIt) {
    const std::string first = MakeLibrary();
    ffstest::TempDir otherDir;
    LibraryFixture other;
    other.AddScheme("Other", true).AddPartsPartition("Other", "X");
    const std::string second = other.Write(otherDir.Path());

    auto server = Open(first);
    // Made once and kept across the later loads. It asks the server for its library on each call,
    // so it follows every Load without being rebuilt.
    CLibSchemePartition partitions(server.get());
    CString name;
    ASSERT_EQ(0, partitions.GetDefaultSearchSchemeName(&name));
    EXPECT_EQ("Main", name.Str());

    ASSERT_EQ(0, server->Load(second.c_str(), 1));
    ASSERT_EQ(0, partitions.GetDefaultSearchSchemeName(&name));
    EXPECT_EQ("Other", name.Str());

    // Load drops the current library before it tries the new file, so after this failure the
    // server has none and does not fall back to the second library.
    EXPECT_NE(0, server->Load(m_dir.File("missing.db").c_str(), 1));
    // The string still holds "Other" from the last query, so it needs a new marker to show that
    // the failing call writes nothing.
    name = "untouched";
    EXPECT_NE(0, partitions.GetDefaultSearchSchemeName(&name));
    EXPECT_EQ("untouched", name.Str());
}

// Files that are not a central library of this format: Load fails and nothing answers.
TEST_F(LibServerTest, RejectsFilesThatAreNotALibrary) {
    const std::string good = MakeLibrary();
    const std::string goodBytes = ffstest::ReadFile(good);
    // The cases below cut and overwrite these bytes, which means something only if a library of
    // real size was written.
    ASSERT_GT(goodBytes.size(), 1024u);

    struct Case {
        const char* label;
        // A function, so that each file is written when its case runs and not while the table is
        // built.
        std::function<std::string()> make;
    };
    const std::vector<Case> cases = {
        {"missing", [&] { return m_dir.File("absent.db"); }},
        {"directory", [&] { return m_dir.MakeDir("folder.db"); }},
        {"empty", [&] { return m_dir.Write("empty.db", ""); }},
        {"text", [&] { return m_dir.Write("text.db", "this is not a database\n"); }},
        {"header only", [&] { return m_dir.Write("header.db", goodBytes.substr(0, 100)); }},
        {"other schema",
         [&] {
             // A valid database, but without lib_format, so the marker query cannot even be
             // prepared.
             ffstest::MakeSqliteFile(m_dir.File("other.db"), "CREATE TABLE t(a); INSERT INTO t VALUES(1);");
             return m_dir.File("other.db");
         }},
        {"parts database",
         [&] {
             ffstest::MakeSqliteFile(m_dir.File("parts.db"), LibraryFixture::PartsDatabaseSchemaSql());
             return m_dir.File("parts.db");
         }},
        {"newer version",
         [&] {
             // The marker row exists, but its version reads 2 where HasLibraryMarker accepts only
             // 1.
             ffstest::MakeSqliteFile(m_dir.File("v2.db"), LibraryFixture::LibrarySchemaSql() +
                                                              "UPDATE lib_format SET version = 2;");
             return m_dir.File("v2.db");
         }},
        {"marker only",
         [&] {
             // The marker check passes here. Load still fails, because the scheme and partition
             // queries are prepared at once and their tables do not exist.
             ffstest::MakeSqliteFile(m_dir.File("marker.db"),
                                     "CREATE TABLE lib_format(kind TEXT, version INTEGER);"
                                     "INSERT INTO lib_format VALUES('central-library', 1);");
             return m_dir.File("marker.db");
         }},
        {"missing column",
         [&] {
             std::string sql = LibraryFixture::LibrarySchemaSql();
             const std::string column = "  listed_name TEXT NOT NULL,\n";
             // Only listPartitions reads listed_name, so this one missing column must be enough to
             // fail the load. If the schema text no longer held the line, find would give npos and
             // erase would throw.
             sql.erase(sql.find(column), column.size());
             ffstest::MakeSqliteFile(m_dir.File("column.db"), sql);
             return m_dir.File("column.db");
         }},
        {"flipped header",
         [&] {
             const std::string path = m_dir.Write("flipped.db", goodBytes);
             // Overwrites the 16 bytes by which SQLite recognises a database file.
             ffstest::FillBytes(path, 0, 16, 0xA5);
             return path;
         }},
        {"zeroed schema page",
         [&] {
             const std::string path = m_dir.Write("zeroed.db", goodBytes);
             // Keeps the 100-byte SQLite header and clears what follows it, where the schema table
             // begins.
             ffstest::FillBytes(path, 100, 4000, 0);
             return path;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts as success, so the failure expected below must come from Load.
        long loaded = 0;
        auto server = Open(c.make(), &loaded);
        EXPECT_NE(0, loaded);
        EXPECT_EQ(nullptr, server->GetImpl());
        // With no library loaded, each query stops at its null check and returns 1 before touching
        // its output.
        CLibSchemePartition partitions(server.get());
        CString text("untouched");
        EXPECT_NE(0, partitions.GetDefaultSearchSchemeName(&text));
        EXPECT_NE(0, partitions.GetFullPartitionName("Resistors", &text));
        EXPECT_EQ("untouched", text.Str());
        long listed = 0;
        EXPECT_TRUE(List(*server, kPartsPartition, "Main", &listed).empty());
        EXPECT_NE(0, listed);
    }
}

// A library whose partition pages are damaged after the schema: every answer is either the
// true one or a failure, and the damage shows as at least one failure.
TEST_F(LibServerTest, DamagedPagesFailTheQueriesThatReadThem) {
    std::vector<std::string> expected;
    // Thousands of names of about 50 characters spread the partition rows over many pages, so
    // damage well inside the file can miss the schema at its start.
    for (int i = 0; i < 3000; ++i) {
        LibPartition partition;
        partition.name = "Partition" + std::to_string(i) + std::string(40, 'x');
        // The queries only read the library and build paths; they do not open the partition files.
        partition.writeFile = false;
        m_library.AddPartition("Main", partition);
        // With no listedAs given, a parts partition is listed as its name plus ".pdb".
        expected.push_back(partition.name + ".pdb");
    }
    const std::string good = m_library.Write(m_dir.Path());
    const std::string bytes = ffstest::ReadFile(good);

    for (const char* damage : {"truncated", "zeroed"}) {
        SCOPED_TRACE(damage);
        // Each kind of damage gets its own copy of the good bytes, so the two do not add up.
        const std::string path = m_dir.Write(std::string(damage) + ".db", bytes);
        // Converted to a string because comparing two char pointers would compare addresses, not
        // text. Truncating keeps the first half; zeroing clears the middle third, so in a file of
        // 900,000 bytes it would cover 300,000 up to 600,000.
        if (std::string(damage) == "truncated")
            ffstest::TruncateFile(path, bytes.size() / 2);
        else
            ffstest::FillBytes(path, bytes.size() / 3, bytes.size() / 3, 0);
        long loaded = 1;
        auto server = Open(path, &loaded);
        if (loaded != 0) continue;  // also sound: the damage was seen at once

        long listed = 0;
        const std::vector<std::string> names = List(*server, kPartsPartition, "Main", &listed);
        // A listing that reports success must be complete and in order. Names read before an error
        // are discarded by the query, so a shortened list with result 0 would be wrong.
        if (listed == 0) {
            EXPECT_EQ(expected, names);
        }
        CLibSchemePartition partitions(server.get());
        // A failed listing counts as the first failure; the lookups below add theirs.
        int failures = listed != 0 ? 1 : 0;
        // Every seventh name, from 0 to 2996, makes 429 lookups spread over the whole range, so
        // that some can meet the damaged pages.
        for (int i = 0; i < 3000; i += 7) {
            const std::string name = "Partition" + std::to_string(i) + std::string(40, 'x');
            CString path;
            if (partitions.GetFullPartitionName(name.c_str(), &path) != 0)
                ++failures;
            else
                EXPECT_EQ(m_dir.File(name + ".pdb"), path.Str());
        }
        EXPECT_GT(failures, 0);
    }
}

}  // namespace
