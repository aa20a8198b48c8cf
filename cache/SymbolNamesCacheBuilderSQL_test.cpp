/*
 * Runs SymbolNamesCacheBuilderSQL against real databases and checks both results it can leave: the
 * filled map and the lines it logs. A test writes a SQLite file in its fixture's own temporary
 * folder, flattens the built map into text lines through the Build helper, and compares them with
 * literals, a count or a map made by plain inserts. Because the builder returns true even after a
 * database error, failures are told apart by the log, which a sink installed in SetUp collects in
 * the fixture. The server tests reuse the same helpers with a PostgreSQL URI in place of a file
 * path.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <boost/filesystem.hpp>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/pg/PgCluster.h"
#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>
#include <ffsearch/host/search/Log.h>

namespace FreeFormSearch {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Has to match, trailing space included, the text that Fill puts before the database's error
// message.
const char* const kPrefix = "SymbolNamesCacheBuilderSQL::Build ";
const char* const kSchema = "CREATE TABLE Symbols(Partition TEXT, Symbol TEXT, Extension TEXT);";

// Builds from real SQLite files in a fresh folder and records what reaches the log.
class BuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures this fixture, so TearDown must remove it before the fixture's members
        // are destroyed. The lock covers the appends only; the tests read the vectors after Build
        // has returned.
        tools::SetLogSink([this](const std::string& text, tools::ELogLevel level) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log.push_back(text);
            m_levels.push_back(level);
        });
    }
    void TearDown() override { tools::SetLogSink(nullptr); }

    // A test that makes several databases passes a different `name` for each, since the default
    // name would lead to the same file.
    std::string MakeLibrary(const std::string& script, const std::string& name = "search.db") {
        const std::string path = m_dir.File(name);
        ffstest::MakeSqliteFile(path, script);
        return path;
    }

    // Build gives the map as "partition:symbol extension" lines, in map order.
    std::vector<std::string> Build(const std::string& path, const std::string& table = "Symbols") {
        auto map = std::make_shared<SymbolNamesMap>();
        // Expects true for broken databases too: Fill catches the database error, logs it and
        // still returns true.
        EXPECT_TRUE(SymbolNamesCacheBuilderSQL(path, table).Build(map));
        std::vector<std::string> lines;
        for (const auto& partition : *map)
            for (const auto& symbol : partition.second)
                for (const auto& extension : symbol.second)
                    lines.push_back(partition.first + ":" + symbol.first + " " + extension);
        return lines;
    }

    // ExpectOneErrorLine checks that exactly one line, at the error level, reached the log.
    void ExpectOneErrorLine() {
        // The assertion leaves this helper when the count is wrong, so the lines below never index
        // an empty log.
        ASSERT_THAT(m_log, SizeIs(1));
        EXPECT_THAT(m_log[0], StartsWith(kPrefix));
        // A line longer than the prefix shows that the database's own message was appended to it.
        EXPECT_GT(m_log[0].size(), std::string(kPrefix).size());
        EXPECT_EQ(m_levels[0], tools::eLogError);
    }

    ffstest::TempDir m_dir;
    std::mutex m_mutex;
    std::vector<std::string> m_log;
    std::vector<tools::ELogLevel> m_levels;
};

// Rows gives one transaction that inserts rows `from` to `to`, spread over three partitions.
std::string Rows(int from, int to, int symbolWidth = 40) {
    // `to` is excluded: Rows(0, 5) puts rows 0 to 4 in P0, P1, P2, P0, P1. The number at the end
    // of each symbol keeps the symbols distinct, so the built map has as many lines as there were
    // rows. One transaction spares SQLite a commit per row.
    std::string script = "BEGIN;";
    for (int i = from; i < to; ++i)
        script += "INSERT INTO Symbols VALUES('P" + std::to_string(i % 3) + "','" +
                  std::string(symbolWidth, 's') + std::to_string(i) + "','.1');";
    return script + "COMMIT;";
}

// Seven rows give four lines: the NULL partition is skipped, and two rows repeat res .1, one of
// them in capitals. "Passive" and "res" stay as first spelled because a later spelling finds the
// existing key and does not replace it.
TEST_F(BuilderTest, StoresRowsKeepingTheFirstSpellingAndSkippingNullPartitions) {
    const std::string db = MakeLibrary(std::string(kSchema) +
                                       "INSERT INTO Symbols VALUES"
                                       "('Passive','res','.1'),"
                                       "('PASSIVE','RES','.1'),"
                                       "(NULL,'ghost','.1'),"
                                       "('passive','Res','.2'),"
                                       "('Active','opamp','.1'),"
                                       "('passive','cap','.1'),"
                                       "('Passive','res','.1');");
    EXPECT_THAT(Build(db),
                ElementsAre("Active:opamp .1", "Passive:cap .1", "Passive:res .1", "Passive:res .2"));
    EXPECT_THAT(m_log, IsEmpty());
}

// The orders in which rows may arrive, each checked against the map that plain finds and inserts
// make of the same rows: the builder's shortcuts for ordered rows must not change what is stored.
TEST_F(BuilderTest, RowsInAnyOrderGiveTheMapOfPlainInserts) {
    using Row = std::array<std::string, 3>;
    // `count` rows numbered from `first` by `step`, spread over `partitions` partitions.
    const auto numbered = [](int first, int count, int step, int partitions, const std::string& stem) {
        // The numbers are not padded, so in plain text order s10 falls between s1 and s2 and
        // rising numbers still cause inserts in the middle. The descending case runs from 500 to
        // 1, which keeps `i % partitions` from going negative.
        std::vector<Row> rows;
        for (int n = 0, i = first; n < count; ++n, i += step)
            rows.push_back({"P" + std::to_string(i % partitions), stem + std::to_string(i), ".1"});
        return rows;
    };
    // The second pass adds .2 to the even-numbered symbols under other spellings, and the third
    // repeats .1 for multiples of three. Both use the same `i % 7`, so they meet the entries of
    // the first pass and must add no partition or symbol.
    std::vector<Row> respelled = numbered(0, 300, 1, 7, "sym");
    for (int i = 0; i < 300; i += 2)
        respelled.push_back({"p" + std::to_string(i % 7), "SYM" + std::to_string(i), ".2"});
    for (int i = 0; i < 300; i += 3)
        respelled.push_back({"P" + std::to_string(i % 7), "Sym" + std::to_string(i), ".1"});
    // 3001 is prime and does not divide 7919, so the 3000 rows get distinct numbers in a jumping
    // order: 0, 1917, 833 and so on.
    std::vector<Row> scattered;
    for (int n = 0; n < 3000; ++n)
        scattered.push_back({"P" + std::to_string(n % 11), "x" + std::to_string(n * 7919 % 3001), ".1"});
    // Spellings of one partition take turns, each adding symbols above the other's last.
    std::vector<Row> alternating;
    // The names run n1000, n1001, n1398, n1397, n1004, n1005, n1394: a low run rising and a high
    // run falling, with the spelling changing at each row. Both spellings share one PartitionHint,
    // so its `symbol` and `last` must stay right whichever of them stored the previous row.
    for (int i = 0; i < 200; ++i)
        alternating.push_back(
            {i % 2 ? "Alt" : "ALT", "n" + std::to_string(1000 + (i % 4 < 2 ? i : 400 - i)), ".1"});
    std::vector<Row> manySpellings;
    // Crosses both limits of kMaxRemembered, 4096. Two spellings per partition fill the spelling
    // list after i = 2047; later ones are looked up row by row. From i = 4096 on, new partitions
    // get no lasting hint either and go through m_spare, whose rows are stored at once.
    for (int i = 0; i < 5000; ++i) {
        manySpellings.push_back({"Part" + std::to_string(i), "a", ".1"});
        manySpellings.push_back({"PART" + std::to_string(i), "b", ".1"});
    }
    // Long symbols in many partitions: more text than the builder holds back before storing it.
    std::vector<Row> longSymbols;
    // A row takes about 914 bytes in a batch, so the 20 rows of a partition stay below
    // kBatchBytes, while 12000 rows come to about 11 MB and pass kHeldBytes. This reaches the
    // flush of all batches in the middle of the reading. As 7 and 12000 share no factor, each
    // number occurs once.
    for (int i = 0; i < 12000; ++i)
        longSymbols.push_back({"P" + std::to_string(i % 600),
                               std::string(900, i % 2 ? 's' : 'S') + std::to_string(i * 7 % 12000),
                               i % 3 ? ".1" : ".2"});
    // Rows longer than a partition's batch amid short ones of the same partitions, each name in two
    // spellings.
    std::vector<Row> hugeRows;
    // A symbol of 40000 characters exceeds kBatchBytes, so Add first flushes the partition's held
    // rows and then stores this one directly. The letter's case changes every ten rows: P1 gets
    // the long name in capitals at i = 3 and in small letters at i = 13, and must keep the
    // capitals.
    for (int i = 0; i < 40; ++i)
        hugeRows.push_back({"P" + std::to_string(i % 2),
                            i % 5 == 3 ? std::string(40000, i / 10 % 2 ? 'h' : 'H')
                                       : (i / 10 % 2 ? "s" : "S") + std::to_string(i % 7),
                            i % 3 ? ".1" : ".2"});
    const struct {
        const char* name;
        std::vector<Row> rows;
    } cases[] = {
        {"ascending, one partition", numbered(0, 500, 1, 1, "s")},
        {"descending", numbered(500, 500, -1, 3, "s")},
        {"ascending numbers, shorter keys between", numbered(0, 2000, 1, 200, "sym")},
        {"scattered", scattered},
        {"repeated in other spellings", respelled},
        {"spellings of a partition taking turns", alternating},
        {"more partition spellings than remembered", manySpellings},
        {"long symbols in many partitions", longSymbols},
        {"rows longer than a batch", hugeRows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = std::string(kSchema) + "BEGIN;";
        SymbolNamesMap expected;
        for (const Row& row : c.rows) {
            // The values go into the SQL unescaped, so rows added to these cases must not contain
            // a single quote.
            script += "INSERT INTO Symbols VALUES('" + row[0] + "','" + row[1] + "','" + row[2] + "');";
            // Indexing a map creates a key only when no equal one exists, so the expected map
            // keeps first spellings just as the builder must.
            expected[row[0]][row[1]].insert(row[2]);
        }
        auto map = std::make_shared<SymbolNamesMap>();
        EXPECT_TRUE(SymbolNamesCacheBuilderSQL(MakeLibrary(script + "COMMIT;", std::string(c.name) + ".db"),
                                               "Symbols")
                        .Build(map));
        // Equality of the maps compares keys exactly, so the first spellings must match too.
        EXPECT_TRUE(*map == expected);
    }
}

// A table without rows is not an error, hence the check that nothing was logged.
TEST_F(BuilderTest, EmptyTableGivesAnEmptyMap) {
    EXPECT_THAT(Build(MakeLibrary(kSchema)), IsEmpty());
    EXPECT_THAT(m_log, IsEmpty());
}

TEST_F(BuilderTest, NullSymbolOrExtensionReadsAsEmptyText) {
    const std::string db = MakeLibrary(std::string(kSchema) +
                                       "INSERT INTO Symbols VALUES('P','res',NULL),('P',NULL,'.1'),"
                                       "('P','cap','.2');");
    // The empty symbol sorts before "cap", and the line for res ends in a space because its
    // extension is empty.
    EXPECT_THAT(Build(db), ElementsAre("P: .1", "P:cap .2", "P:res "));
    EXPECT_THAT(m_log, IsEmpty());
}

// The table's column order differs from the builder's, so the values must be picked by name. The
// TEXT columns turn 42 and 7 into text when stored, but the blob stays a blob, whose two bytes
// read as ".2".
TEST_F(BuilderTest, ReadsExtraColumnsAndNonTextValuesAsText) {
    const std::string db = MakeLibrary(
        "CREATE TABLE Symbols(Id INTEGER PRIMARY KEY, Extension TEXT, Symbol TEXT, Partition TEXT, Note "
        "TEXT);"
        "INSERT INTO Symbols(Extension, Symbol, Partition) VALUES('.1', 42, 'P'), (X'2E32', 'cap', 7);");
    EXPECT_THAT(Build(db), ElementsAre("7:cap .2", "P:42 .1"));
}

TEST_F(BuilderTest, TableNameIsQuotedWhateverItHolds) {
    const struct {
        std::string table;    // the table the builder is asked for
        std::string created;  // the same name as written in the fixture's SQL
    } cases[] = {
        {"Symbols 2024", "\"Symbols 2024\""},
        {"say \"cheese\"", "\"say \"\"cheese\"\"\""},
        {"a;b--c", "\"a;b--c\""},
        {"select", "\"select\""},
        {"Sym\xC3\xA9", "\"Sym\xC3\xA9\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // The position of the case in the array makes the file name, since the table names hold
        // characters unfit for one.
        const std::string db = MakeLibrary("CREATE TABLE " + c.created + "(Partition, Symbol, Extension);" +
                                               "INSERT INTO " + c.created + " VALUES('P','s','.1');",
                                           "quoted" + std::to_string(&c - cases) + ".db");
        EXPECT_THAT(Build(db, c.table), ElementsAre("P:s .1"));
    }
    EXPECT_THAT(m_log, IsEmpty());
}

TEST_F(BuilderTest, TableNameCannotChangeTheStatement) {
    const std::string db = MakeLibrary(std::string(kSchema) + "INSERT INTO Symbols VALUES('P','s','.1');");
    // The length is passed explicitly below because a string made from the bare array would end at
    // the NUL and name the existing table Symbols. The -1 drops the literal's own terminator.
    const char withNul[] = "Symbols\0\" UNION SELECT 'X','Y','.z' --";
    const std::string hostile[] = {
        "Symbols UNION SELECT 'X','Y','.z'",
        "Symbols\" UNION SELECT 'X','Y','.z' --",
        "Symbols\"; DROP TABLE Symbols; --",
        std::string(withNul, sizeof withNul - 1),
    };
    for (const std::string& table : hostile) {
        SCOPED_TRACE(table);
        m_log.clear();
        // Each text must count as one table name, which does not exist: no row, neither P:s nor
        // X:Y, may appear.
        EXPECT_THAT(Build(db, table), IsEmpty());
        ExpectOneErrorLine();
    }
    // The table still has its row after the name that contains DROP TABLE.
    EXPECT_THAT(Build(db), ElementsAre("P:s .1"));
}

TEST_F(BuilderTest, UnusableDatabaseLeavesTheMapEmptyWithOneLogLine) {
    // The page size has to be set before the table is created to take effect. 500 rows fill many
    // pages of 1024 bytes, so half the file still holds a whole header.
    const std::string good = MakeLibrary("PRAGMA page_size=1024;" + std::string(kSchema) + Rows(0, 500));
    const std::string goodBytes = ffstest::ReadFile(good);
    std::string flipped = goodBytes;
    for (size_t i = 0; i < 16; ++i) flipped[i] = static_cast<char>(~flipped[i]);  // the file's magic
    std::string badPageSize = goodBytes;
    // Bytes 16 and 17 of a SQLite file hold the page size, high byte first. 1024 is 04 00; this
    // makes it 12 00, which is 4608.
    badPageSize[16] = 0x12;  // page size must be a power of two

    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing file", m_dir.File("missing.db")},
        {"missing folder", m_dir.File("nowhere/search.db")},
        {"folder", m_dir.MakeDir("folder.db")},
        {"empty path", ""},
        {"empty file", m_dir.Write("empty.db", "")},
        {"text file", m_dir.Write("text.db", "Partition,Symbol,Extension\nP,s,.1\n")},
        {"flipped magic", m_dir.Write("flipped.db", flipped)},
        {"bad page size", m_dir.Write("pagesize.db", badPageSize)},
        {"truncated header", m_dir.Write("truncated.db", goodBytes.substr(0, 60))},
        {"cut short", m_dir.Write("cut.db", goodBytes.substr(0, goodBytes.size() / 2))},
        {"missing table", MakeLibrary("CREATE TABLE Other(Partition, Symbol, Extension);", "notable.db")},
        {"missing column", MakeLibrary("CREATE TABLE Symbols(Partition, Symbol);", "nocolumn.db")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        EXPECT_THAT(Build(c.path), IsEmpty());
        ExpectOneErrorLine();
    }
    // SQLite can create a missing file when it opens one; a build must leave neither a new file
    // nor a new folder behind.
    EXPECT_FALSE(boost::filesystem::exists(m_dir.File("missing.db")));
    EXPECT_FALSE(boost::filesystem::exists(m_dir.File("nowhere")));
}

TEST_F(BuilderTest, UnreadableFileLeavesTheMapEmptyWithOneLogLine) {
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
    const std::string db = MakeLibrary(std::string(kSchema) + Rows(0, 5));
    ASSERT_EQ(::chmod(db.c_str(), 0), 0);
    EXPECT_THAT(Build(db), IsEmpty());
    ExpectOneErrorLine();
}

TEST_F(BuilderTest, ErrorOnALaterRowKeepsTheRowsBeforeIt) {
    // The computed column, added after the rows, fails on the fourth row: abs() of the smallest
    // integer overflows.
    const std::string db = MakeLibrary(
        "CREATE TABLE Failing(Partition TEXT, Symbol TEXT, Stored TEXT);"
        "INSERT INTO Failing VALUES('P','a','.1'),('P','b','.1'),('P','c','.1'),"
        "('P','d','.1'),('P','e','.1');"
        "ALTER TABLE Failing ADD COLUMN Extension AS"
        " (CASE WHEN Symbol = 'd' THEN abs(-9223372036854775807 - 1) ELSE Stored END);");
    // Row e is sound but comes after the failing one, so it is not read. The inserts themselves
    // succeed because the added column is computed only on reading.
    EXPECT_THAT(Build(db, "Failing"), ElementsAre("P:a .1", "P:b .1", "P:c .1"));
    ExpectOneErrorLine();
}

// Each partition gets 500 rows of about 114 bytes before the failure. Its batch is stored once
// after some 287 rows, and the rest is still held back when the error comes. The count is right
// only if StoreRows flushes those rows before it throws the error on.
TEST_F(BuilderTest, ErrorAfterManyRowsKeepsEveryRowBeforeIt) {
    constexpr int kFailing = 1500;
    const std::string db = MakeLibrary(
        "CREATE TABLE Failing(Partition TEXT, Symbol TEXT, Stored TEXT, Number INTEGER);" +
        [] {
            std::string script = "BEGIN;";
            for (int i = 0; i < 2000; ++i)
                script += "INSERT INTO Failing VALUES('P" + std::to_string(i % 3) + "','" +
                          std::string(100, 's') + std::to_string(i) + "','.1'," + std::to_string(i) + ");";
            return script + "COMMIT;";
        }() +
        "ALTER TABLE Failing ADD COLUMN Extension AS (CASE WHEN Number = " + std::to_string(kFailing) +
        " THEN abs(-9223372036854775807 - 1) ELSE Stored END);");
    EXPECT_THAT(Build(db, "Failing"), SizeIs(kFailing));
    ExpectOneErrorLine();
}

TEST_F(BuilderTest, CorruptPageInALargeTableKeepsTheRowsBeforeIt) {
    constexpr int kRows = 2000;
    const std::string db = MakeLibrary("PRAGMA page_size=1024;" + std::string(kSchema) + Rows(0, kRows));
    std::string bytes = ffstest::ReadFile(db);
    // Makes sure that the third page from the end lies far from the first pages, which the reading
    // needs to get started.
    ASSERT_GT(bytes.size(), 20u * 1024);
    // Rows are stored in insertion order, so the last leaf pages hold the last rows.
    const size_t page = bytes.size() / 1024 - 3;
    // Only the content of one page changes, not the length of the file, so the database still
    // opens and the error comes during the reading.
    for (size_t i = 0; i < 1024; ++i) bytes[page * 1024 + i] = static_cast<char>(0xA5);
    m_dir.Write("search.db", bytes);

    const std::vector<std::string> rows = Build(db);
    // The bounds are loose because the number of rows before the damaged page depends on how
    // SQLite fills its pages.
    EXPECT_GT(rows.size(), 100u);
    EXPECT_LT(rows.size(), static_cast<size_t>(kRows));
    ExpectOneErrorLine();
}

TEST_F(BuilderTest, LeavesTheDatabaseFileAsItWas) {
    const std::string db = MakeLibrary(std::string(kSchema) + Rows(0, 20));
    const std::string before = ffstest::ReadFile(db);
    EXPECT_THAT(Build(db), SizeIs(20));
    EXPECT_EQ(ffstest::ReadFile(db), before);
    // The database must be the only entry in the folder: a build leaves no journal or other side
    // file.
    EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(m_dir.Path()),
                            boost::filesystem::directory_iterator()),
              1);
}

// The same builds from a search database on a PostgreSQL server of the test's own.
class BuilderServerTest : public BuilderTest {
protected:
    // The base SetUp installs the log sink, which the server tests need too.
    // MissingTableIsOneLogLineNamingTheServer relies on "names" starting without the table that
    // the other test creates.
    void SetUp() override {
        BuilderTest::SetUp();
        m_cluster.CreateDatabase("names");
    }
    ffstest::PgCluster& m_cluster = ffstest::PgCluster::Shared();
};

TEST_F(BuilderServerTest, ServerGivesTheMapOfTheSameRowsInAFile) {
    // Enough rows for several batches, with letter case, NULLs, empty texts and non-ASCII names.
    std::string values;
    // The number in each symbol keeps the 12000 rows distinct. Each of the seven partitions occurs
    // as both Lib and lib, and the spelling kept is that of its first row, so equal results also
    // depend on file and server giving the rows in the same order.
    for (int i = 0; i < 12000; ++i) {
        const std::string n = std::to_string(i);
        values += std::string(values.empty() ? "" : ",") + "('" + (i % 3 == 0 ? "Lib" : "lib") + std::to_string(i % 7) +
                  "', '" + (i % 11 == 0 ? "Sym\xc3\xa9" : "sym") + n + "', " +
                  (i % 13 == 0 ? "NULL" : i % 17 == 0 ? "''" : "'." + std::to_string(i % 4) + "'") + ")";
    }
    const std::string rows = "INSERT INTO \"Symbol Names\" VALUES " + values + ";";
    const std::string file = m_dir.File("search.db");
    ffstest::MakeSqliteFile(file, "CREATE TABLE \"Symbol Names\"(Partition TEXT, Symbol TEXT, Extension TEXT);" + rows);
    // The builder writes column names without quotes, which PostgreSQL folds to lower case, while
    // the table name keeps its capitals and space through quoting.
    m_cluster.Sql("names", "CREATE TABLE \"Symbol Names\"(partition text, symbol text, extension text);" + rows);

    const std::vector<std::string> fromFile = Build(file, "Symbol Names");
    // Checked first so that the comparison below cannot pass on two empty lists.
    ASSERT_THAT(fromFile, SizeIs(12000));
    EXPECT_EQ(Build(m_cluster.Uri("names"), "Symbol Names"), fromFile);
    EXPECT_THAT(m_log, IsEmpty());
}

TEST_F(BuilderServerTest, MissingTableIsOneLogLineNamingTheServer) {
    EXPECT_THAT(Build(m_cluster.Uri("names"), "Symbol Names"), IsEmpty());
    ASSERT_THAT(m_log, SizeIs(1));
    // The log line has to say which server and database failed, not just repeat the server's own
    // message, which the next check looks for.
    EXPECT_THAT(m_log[0], HasSubstr("PostgreSQL server " + m_cluster.SocketDir() + " port 5432 database names"));
    EXPECT_THAT(m_log[0], HasSubstr("\"Symbol Names\" does not exist"));
}

}  // namespace
}  // namespace FreeFormSearch
