// The readers of a library on a PostgreSQL server, on tables made here: the order of list items
// whatever order the server scans them in, the snapshots of two open libraries of one location,
// and the names of parts databases on a server.
#include "platform/libdb/ServerParts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/pg/ServerSchema.h"
#include "testsupport/pg/PgCluster.h"
#include <ffsearch/host/libdb/CLibPart.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/CPartsDBPI.h>
#include <ffsearch/host/libdb/LibraryCatalog.h>

namespace {

using ffsplatform::QualifiedName;

std::string Joined(const CStringArray& items) {
    std::string text;
    for (int i = 0; i < items.GetSize(); ++i) text += (i == 0 ? "" : ",") + items[i].Str();
    return text;
}

// A library on the test cluster: scheme "Main" lists the parts partitions "Up" (parts in ascending
// order, read by key range) and "Down" (the same parts, in descending id order, looked up one by
// one). Each part's pins and symbols are written last position first, so that a scan in the
// tables' physical order meets them backwards.
class ServerPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_cluster.CreateDatabase("parts");
        std::string sql;
        for (const ffsplatform::ServerTable& table : ffsplatform::CentralLibraryTables())
            sql += ffsplatform::CreateTableSql(table, "") + ";";
        sql += "INSERT INTO lib_format VALUES ('central-library', 1);"
               "INSERT INTO lib_schemes VALUES (1, 'Main', 1);"
               "INSERT INTO lib_partitions VALUES (1, 'Up', 7, 'Up', 'Up'), (2, 'Down', 7, 'Down', 'Down');"
               "INSERT INTO lib_scheme_partitions VALUES (1, 0, 1), (1, 1, 2);";
        for (const char* schema : {"Up", "Down"}) {
            sql += "CREATE SCHEMA \"" + std::string(schema) + "\";";
            for (const ffsplatform::ServerTable& table : ffsplatform::PartsDatabaseTables())
                sql += ffsplatform::CreateTableSql(table, schema) + ";";
            const std::string id = std::string(schema) == "Up" ? "n" : "100 - n";
            sql += "INSERT INTO " + QualifiedName(schema, "pdb_format") + " VALUES ('parts-database', 1);" +
                   "INSERT INTO " + QualifiedName(schema, "pdb_parts") + " SELECT " + id +
                   ", 'P' || n, 'sym', 'TOP', NULL, 'U', n, NULL, 0, 0, 0, 1, 0 FROM generate_series(1, 9) n;" +
                   "INSERT INTO " + QualifiedName(schema, "pdb_pins") +
                   " SELECT 'P' || n, k, 'pin' || k, 'IN' FROM generate_series(1, 9) n, generate_series(3, 0, -1) k;";
        }
        sql += "INSERT INTO lib_parts SELECT 'P' || n, 'Label ' || n, NULL, NULL, NULL, n FROM generate_series(1, 9) n;"
               "INSERT INTO lib_part_symbols SELECT 'P' || n, k, 's' || k FROM generate_series(1, 9) n, "
               "generate_series(2, 0, -1) k;"
               "ANALYZE;";
        m_cluster.Sql("parts", sql);
        // Scans in physical order, as a large range of a table may be scanned.
        m_cluster.Sql("parts", "ALTER DATABASE parts SET enable_indexscan = off; "
                               "ALTER DATABASE parts SET enable_bitmapscan = off");
        m_uri = m_cluster.Uri("parts");
    }

    // A library open on the server, and the name of one of its parts databases.
    struct Library {
        CLibServer server{nullptr};
        std::string partition;
    };
    std::unique_ptr<Library> Open(const std::string& partition) {
        auto library = std::make_unique<Library>();
        EXPECT_EQ(library->server.Init(), 0);
        EXPECT_EQ(library->server.Load(m_uri.c_str(), 1), 0);
        const std::shared_ptr<const ILibraryCatalog> catalog = GetLibraryCatalog(library->server);
        if (catalog)
            if (const SLibraryPartition* found = LibraryCatalog::FindPartsPartition(*catalog, partition))
                library->partition = found->file;
        EXPECT_FALSE(library->partition.empty());
        return library;
    }

    static std::string Label(CLibPart& part, const char* number) {
        CString label;
        return part.GetLabel(&label, number) == 0 ? label.Str() : "none";
    }

    ffstest::PgCluster& m_cluster = ffstest::PgCluster::Shared();
    std::string m_uri;
};

TEST_F(ServerPartsTest, ListsComeInTheOrderOfTheirPositions) {
    for (const char* partition : {"Up", "Down"}) {
        SCOPED_TRACE(partition);
        const std::unique_ptr<Library> library = Open(partition);
        CPartsDBPI database;
        ASSERT_EQ(database.Init(library->partition.c_str(), nullptr, 1, 1), 1);
        CStringArray parts;
        ASSERT_EQ(database.GetAllPartNumbers(parts), 1);
        ASSERT_EQ(parts.GetSize(), 9);
        CLibPart libPart(&library->server, nullptr);
        for (int i = 0; i < parts.GetSize(); ++i) {
            const char* part = parts[i].Str().c_str();
            SCOPED_TRACE(part);
            CStringArray numbers, types, symbols;
            EXPECT_EQ(libPart.GetSymbolNames(&symbols, part), 0);
            EXPECT_EQ(Joined(symbols), "s0,s1,s2");
            EXPECT_EQ(database.GetPinNumbersAndPinTypesForPart(part, numbers, types), 1);
            EXPECT_EQ(Joined(numbers), "pin0,pin1,pin2,pin3");
            CString cell;
            EXPECT_EQ(database.GetBottomCellForPart(part, cell), 0);
            EXPECT_EQ(database.GetTopCellForPart(part, cell), 1);
            EXPECT_EQ(cell.Str(), "TOP");
            int height = 0;
            EXPECT_EQ(database.GetHeightForPart(part, height), 1);
            EXPECT_EQ("P" + std::to_string(height), part);
            EXPECT_EQ(database.GetGateNamesForPart(part, numbers), 0);
        }
        CStringArray numbers, types;
        EXPECT_EQ(database.GetPinNumbersAndPinTypesForPart("P10", numbers, types), 0);
        EXPECT_EQ(database.GetPinNumbersAndPinTypesForPart("P3", numbers, types), 1);
    }
}

// Two libraries open on one location, each searching: the library data of each search comes from
// its own snapshot, though the other search's order holds the same parts and is newer.
TEST_F(ServerPartsTest, TwoLibrariesOfOneLocationReadTheirOwnSnapshots) {
    const std::unique_ptr<Library> first = Open("Up");
    const std::unique_ptr<Library> second = Open("Up");
    EXPECT_NE(first->partition, second->partition);
    CPartsDBPI firstDatabase, secondDatabase;
    CStringArray parts;
    ASSERT_EQ(firstDatabase.Init(first->partition.c_str(), nullptr, 1, 1), 1);
    ASSERT_EQ(firstDatabase.GetAllPartNumbers(parts), 1);
    m_cluster.Sql("parts", "UPDATE lib_parts SET label = 'changed'");
    ASSERT_EQ(secondDatabase.Init(second->partition.c_str(), nullptr, 1, 1), 1);
    ASSERT_EQ(secondDatabase.GetAllPartNumbers(parts), 1);
    CLibPart firstPart(&first->server, nullptr), secondPart(&second->server, nullptr);
    EXPECT_EQ(Label(firstPart, "P1"), "Label 1");
    EXPECT_EQ(Label(secondPart, "P1"), "changed");
    EXPECT_EQ(Label(firstPart, "P2"), "Label 2");
}

// Reading every part of a partition of 100,000 parts, with its lists and library data, costs the
// server a few dozen statements whatever the order of its keys, and gives each part its own rows:
// parts in key order, a few hundred with high keys added through the order, and a shuffled order.
TEST_F(ServerPartsTest, ReadingManyPartsInAnyOrderTakesFewRequests) {
    m_cluster.Sql("parts", "ALTER DATABASE parts RESET ALL");
    m_cluster.Sql("parts", "CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
    struct Case {
        const char* name;
        const char* id;  // the id of part n, 1 to 100,000
    };
    for (const Case& c : {Case{"ascending", "n"}, Case{"mostly ascending", "CASE WHEN n <= 99700 THEN 2 * n "
                                                                           "ELSE (n - 99700) * 666 + 1 END"},
                          Case{"shuffled", "n::bigint * 48271 % 100003"}}) {
        SCOPED_TRACE(c.name);
        m_cluster.Sql("parts",
                      "DELETE FROM \"Up\".pdb_parts; DELETE FROM \"Up\".pdb_pins; DELETE FROM lib_parts; "
                      "DELETE FROM lib_part_symbols;"
                      "INSERT INTO \"Up\".pdb_parts SELECT " + std::string(c.id) +
                          ", 'M' || lpad(n::text, 6, '0'), 'sym', 'TOP', NULL, 'U', n, "
                          "NULL, 0, 0, 0, 1, 0 FROM generate_series(1, 100000) n;"
                          "INSERT INTO \"Up\".pdb_pins SELECT 'M' || lpad(n::text, 6, '0'), k, n || '.' || k, 'IN' "
                          "FROM generate_series(1, 100000) n, generate_series(0, 3) k;"
                          "INSERT INTO lib_parts SELECT 'M' || lpad(n::text, 6, '0'), 'Label ' || n, NULL, NULL, "
                          "NULL, n FROM generate_series(1, 100000) n; ANALYZE;");
        const std::unique_ptr<Library> library = Open("Up");
        m_cluster.Sql("parts", "SELECT pg_stat_statements_reset()");
        {
            CPartsDBPI database;
            ASSERT_EQ(database.Init(library->partition.c_str(), nullptr, 1, 1), 1);
            CStringArray parts;
            ASSERT_EQ(database.GetAllPartNumbers(parts), 1);
            ASSERT_EQ(parts.GetSize(), 100000);
            CLibPart libPart(&library->server, nullptr);
            for (int i = 0; i < parts.GetSize(); ++i) {
                const char* part = parts[i].Str().c_str();
                const std::string n = std::to_string(std::stoi(part + 1));
                CStringArray numbers, types;
                ASSERT_EQ(Label(libPart, part), "Label " + n);
                ASSERT_EQ(database.GetPinNumbersAndPinTypesForPart(part, numbers, types), 1);
                ASSERT_EQ(Joined(numbers), n + ".0," + n + ".1," + n + ".2," + n + ".3");
            }
        }
        const std::string requests = m_cluster.Value(
            "parts", "SELECT sum(calls) FROM pg_stat_statements s JOIN pg_database d ON d.oid = s.dbid "
                     "WHERE d.datname = 'parts' AND s.query NOT LIKE '%pg_stat_statements%'");
        std::printf("requests of a read of 100,000 %s parts: %s\n", c.name, requests.c_str());
        EXPECT_GT(std::stoll(requests), 0);
        EXPECT_LE(std::stoll(requests), 50);
    }
}

TEST(ServerPartsDatabaseNameTest, NamesReadBack) {
    ffstest::PgCluster& cluster = ffstest::PgCluster::Shared();
    const std::string uri = cluster.Uri("parts");
    struct Case {
        std::string schema;
        std::uint64_t library;
    };
    for (const Case& c : {Case{"Resistors", 0}, Case{"Resistors", 7}, Case{"a#b%c", 12}, Case{"123", 3},
                          Case{"45", 0}}) {
        SCOPED_TRACE(c.schema + " " + std::to_string(c.library));
        const std::string name = ffsplatform::ServerPartsDatabaseName(uri, c.schema, c.library);
        std::string location, schema;
        std::uint64_t library = 99;
        ASSERT_TRUE(ffsplatform::SplitServerPartsDatabaseName(name, &location, &schema, &library));
        EXPECT_EQ(location, uri);
        EXPECT_EQ(schema, c.schema);
        EXPECT_EQ(library, c.library);
    }
    std::string location, schema;
    EXPECT_FALSE(ffsplatform::SplitServerPartsDatabaseName("/no/such/Lib.clb#12", &location, &schema));
}

}  // namespace
