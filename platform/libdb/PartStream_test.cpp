#include "platform/libdb/PartStream.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"

namespace {

using ffsplatform::PartStream;
using ffsplatform::SqliteStatement;

// A table keyed by part number, as the list tables are, with a blob key and values of every type.
const char* const kTable =
    "CREATE TABLE t(part_number TEXT NOT NULL, position INTEGER NOT NULL, v,"
    "  PRIMARY KEY(part_number, position)) WITHOUT ROWID;"
    "WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n+1 FROM c WHERE n+1<200)"
    "  INSERT INTO t SELECT printf('P%03d', n), k, CASE k WHEN 0 THEN n WHEN 1 THEN 'x'||n ELSE NULL END"
    "  FROM c, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2) WHERE n % 3 <> 0 AND k <= n % 4;"
    "INSERT INTO t VALUES('P050', 9, 5000000000), ('p050', 0, 'lower'), (CAST('P100' AS BLOB), 0, 'blob');"
    // The same rows in file order, as the parts table holds them.
    "CREATE TABLE f(id INTEGER PRIMARY KEY, part_number TEXT, v);"
    "INSERT INTO f(part_number, v) SELECT part_number, v FROM t WHERE position = 0 ORDER BY random();";

// Expected gives what a lookup of the part alone finds, in the form the stream keeps.
std::vector<std::string> Expected(SqliteStatement& lookup, const std::string& part) {
    std::vector<std::string> rows;
    lookup.Start({part.c_str()});
    while (lookup.Step() == SqliteStatement::EStep::Row)
        rows.push_back(lookup.IsNull(0) ? "NULL" : *lookup.Text(0) + (lookup.Int(0) ? " int" : ""));
    lookup.Finish();
    return rows;
}

// Value gives the column the stream stands on in the form Expected gives.
std::string Value(const PartStream& stream) {
    const std::optional<std::string_view> text = stream.Text(1);
    return text ? std::string(*text) + (stream.Number(1) ? " int" : "") : "NULL";
}

// List gives the part's rows as ReadList hands them over.
std::vector<std::string> List(PartStream& stream, const std::string& part) {
    std::vector<std::string> rows;
    int count = -1;
    EXPECT_TRUE(stream.ReadList(part, count, [&](int i) {
        EXPECT_EQ(static_cast<int>(rows.size()), i);
        rows.push_back(Value(stream));
    })) << part;
    EXPECT_EQ(static_cast<int>(rows.size()), count) << part;
    return rows;
}

class PartStreamTest : public ::testing::Test {
protected:
    PartStreamTest() {
        ffstest::MakeSqliteFile(m_dir.File("t.db"), kTable);
        m_db = ffsplatform::OpenLibraryConnection(m_dir.File("t.db").c_str());
    }

    // Check reads `parts` in turn and compares every answer with a lookup of the part alone: the
    // first row where the stream stands, then for every other part the whole list, so that rows
    // left unread are stepped over too.
    void Check(PartStream& stream, const char* lookupSql, const std::vector<std::string>& parts) {
        SqliteStatement lookup;
        ASSERT_TRUE(lookup.Prepare(m_db.get(), lookupSql));
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string& part = parts[i];
            const PartStream::EResult result = stream.Read(part);
            ASSERT_NE(PartStream::EResult::Error, result) << part;
            const std::vector<std::string> expected = Expected(lookup, part);
            EXPECT_EQ(expected.empty() ? PartStream::EResult::Absent : PartStream::EResult::Found, result)
                << part;
            if (result == PartStream::EResult::Found && !expected.empty()) {
                EXPECT_EQ(expected.front(), Value(stream)) << part;
            }
            if (i % 2 == 0) {
                EXPECT_EQ(expected, List(stream, part)) << part;
            }
        }
    }

    ffstest::TempDir m_dir;
    ffsplatform::SqliteConnection m_db;
};

std::vector<std::string> Parts(int first, int last, int step) {
    std::vector<std::string> parts;
    for (int n = first; step > 0 ? n <= last : n >= last; n += step) {
        char name[8];
        std::snprintf(name, sizeof name, "P%03d", n);
        parts.push_back(name);
    }
    return parts;
}

TEST_F(PartStreamTest, OrderedStreamAnswersAsLookupsInAnyOrder) {
    std::vector<std::string> mixed = Parts(0, 60, 1);  // every part, with and without rows
    for (const auto& more : {Parts(61, 199, 2), Parts(120, 0, -7), Parts(5, 199, 40), Parts(199, 199, 1)})
        mixed.insert(mixed.end(), more.begin(), more.end());
    for (const char* odd : {"P050", "P050", "p050", "P100", "", "P", "P0500", "zzz", "P001", "P199"})
        mixed.push_back(odd);
    PartStream stream;
    ASSERT_TRUE(stream.Prepare(m_db.get(),
                               "SELECT part_number, v FROM t WHERE part_number >= ?1 COLLATE BINARY "
                               "ORDER BY part_number COLLATE BINARY, position",
                               true));
    Check(stream, "SELECT v FROM t WHERE part_number = ?1 ORDER BY position", mixed);
}

TEST_F(PartStreamTest, UnorderedStreamFollowsFileOrderAndLooksOthersUp) {
    std::vector<std::string> inFileOrder;
    SqliteStatement all;
    ASSERT_TRUE(all.Prepare(m_db.get(), "SELECT part_number FROM f ORDER BY id"));
    all.Start({});
    while (all.Step() == SqliteStatement::EStep::Row) inFileOrder.push_back(*all.Text(0));
    all.Finish();
    std::vector<std::string> parts = inFileOrder;
    parts.insert(parts.end(), {"P001", "P001", "nosuch", inFileOrder[3], inFileOrder[2], "P100"});
    parts.insert(parts.end(), inFileOrder.begin() + 10, inFileOrder.end());
    PartStream stream;
    ASSERT_TRUE(stream.Prepare(m_db.get(),
                               "SELECT part_number, v FROM f WHERE id >= (SELECT min(id) FROM f "
                               "WHERE part_number = ?1 COLLATE BINARY) ORDER BY id",
                               false));
    Check(stream, "SELECT v FROM f WHERE part_number = ?1 ORDER BY id LIMIT 1", parts);
}

TEST_F(PartStreamTest, ResetForgetsTheKeptRowsAndAnErrorGivesNoRows) {
    PartStream stream;
    ASSERT_TRUE(
        stream.Prepare(m_db.get(), "SELECT part_number, v FROM t WHERE part_number >= ?1 ORDER BY 1", true));
    ASSERT_EQ(PartStream::EResult::Found, stream.Read("P001"));
    stream.Reset();
    EXPECT_TRUE(sqlite3_get_autocommit(m_db.get()));
    EXPECT_EQ(PartStream::EResult::Found, stream.Read("P001"));
    EXPECT_EQ(2u, List(stream, "P001").size());

    PartStream failing;
    EXPECT_FALSE(failing.Prepare(m_db.get(), "SELECT part_number FROM missing", true));
    EXPECT_EQ(PartStream::EResult::Error, failing.Read("P001"));
    ASSERT_TRUE(failing.Prepare(m_db.get(), "SELECT ?1, abs(-9223372036854775807 - 1)", false));
    EXPECT_EQ(PartStream::EResult::Error, failing.Read("P001"));  // integer overflow: a step error
    EXPECT_EQ(PartStream::EResult::Error, failing.Read("P001"));  // not kept
}

// A run that SQLite ends by itself (here an interrupt from a progress handler) costs the part that
// met it nothing: the stream starts once more at that part.
TEST_F(PartStreamTest, ARunEndedMidwayStartsAgainAtThePart) {
    PartStream stream;
    ASSERT_TRUE(
        stream.Prepare(m_db.get(), "SELECT part_number, v FROM t WHERE part_number >= ?1 ORDER BY 1", true));
    ASSERT_EQ(PartStream::EResult::Found, stream.Read("P001"));
    static int interrupts;
    interrupts = 1;
    sqlite3_progress_handler(
        m_db.get(), 1, [](void*) { return interrupts-- > 0 ? 1 : 0; }, nullptr);
    EXPECT_EQ(3u, List(stream, "P002").size());
    interrupts = 1000000;  // every run fails: an error, and nothing kept
    int count = 0;
    EXPECT_FALSE(stream.ReadList("P004", count, [](int) {}));
    EXPECT_EQ(PartStream::EResult::Error, stream.Read("P004"));
    sqlite3_progress_handler(m_db.get(), 0, nullptr, nullptr);
    EXPECT_EQ(PartStream::EResult::Found, stream.Read("P004"));
}

}  // namespace
