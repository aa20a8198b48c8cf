// Answers of the cache on a large generated search database, compared with the answers recorded in
// testdata/symbol_lookups.golden. Set FFS_WRITE_GOLDEN=1 to record them again from the current code.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>

namespace FreeFormSearch {
namespace {

constexpr int kRows = 20000;
constexpr int kPartitions = 200;
constexpr int kSymbols = 3000;

// A fixed pseudo-random sequence, the same on every platform.
class Sequence {
public:
    std::uint32_t Next() {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }

private:
    std::uint64_t m_state = 20261224;
};

// Flips the case of some letters, so that one name reaches the table in several spellings.
std::string Respell(std::string text, Sequence& sequence) {
    for (char& c : text)
        if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && sequence.Below(4) == 0) c ^= 0x20;
    return text;
}

std::string SymbolName(int n) {
    static const char* const kStems[] = {"res", "Cap", "IND", "diode", "Q_npn", "op.amp", "x:y", "conn"};
    std::string name = kStems[n % 8];
    name += '_';
    name += std::to_string(n);
    if (n % 7 == 0) name += ".v2";  // a dot inside the symbol name
    return name;
}

std::string PartitionName(int n) {
    return "Lib" + std::to_string(n);
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

struct Row {
    bool hasPartition;
    std::string partition, symbol, extension;
};

// Rows in scattered order: partitions and symbols in mixed spellings, repeated rows, several
// extensions (one of them empty) and a few rows without a partition.
std::vector<Row> GenerateRows() {
    static const char* const kExtensions[] = {".1", ".2", ".3", ".sym", ".SYM", ".Alt", ".1", ""};
    Sequence sequence;
    std::vector<Row> rows;
    for (int row = 0; row < kRows; ++row) {
        const int partition = static_cast<int>(sequence.Below(kPartitions));
        const int symbol = static_cast<int>(sequence.Below(kSymbols));
        const char* extension = kExtensions[sequence.Below(8)];
        const bool hasPartition = sequence.Below(500) != 0;
        rows.push_back({hasPartition, Respell(PartitionName(partition), sequence),
                        Respell(SymbolName(symbol), sequence), Respell(extension, sequence)});
    }
    return rows;
}

std::string Script(const std::vector<Row>& rows) {
    std::ostringstream script;
    script << "CREATE TABLE Symbols(Partition TEXT, Symbol TEXT, Extension TEXT);\nBEGIN;\n";
    for (const Row& row : rows)
        script << "INSERT INTO Symbols VALUES(" << (row.hasPartition ? Quote(row.partition) : "NULL") << ","
               << Quote(row.symbol) << "," << Quote(row.extension) << ");\n";
    script << "COMMIT;\n";
    return script.str();
}

// Queries with and without a partition, in other spellings, with present and missing extensions,
// and names that are not there.
std::vector<std::string> Queries(const std::vector<Row>& rows) {
    std::vector<std::string> queries = {"", ":", "LIB3:", "nothing", "res", "Lib999:res_8"};
    Sequence sequence;
    for (int i = 0; i < 300; ++i) {
        const Row& row = rows[sequence.Below(kRows)];
        const std::string name = Respell(row.symbol, sequence);
        const std::string partition = Respell(row.partition, sequence);
        const std::string missing = SymbolName(kSymbols + static_cast<int>(sequence.Below(50)));
        queries.push_back(name);
        queries.push_back(":" + name);
        queries.push_back(name + Respell(row.extension, sequence));
        queries.push_back(name + ".9");
        queries.push_back(name + ".");
        queries.push_back(partition + ":" + name);
        queries.push_back(partition + ":" + name + Respell(row.extension, sequence));
        queries.push_back(partition + ":" + name + ".ALT");
        queries.push_back("LIB" + std::to_string(sequence.Below(kPartitions + 5)) + ":" + name);
        queries.push_back(i % 2 ? missing : partition + ":" + missing);
    }
    return queries;
}

// One line per query, then the walk of the whole map: its size, a checksum and every 50th name.
std::string Answers(SymbolNamesCache& cache, const std::vector<Row>& rows) {
    std::ostringstream out;
    for (const std::string& query : Queries(rows)) {
        out << "q " << query;
        for (const std::string& name : cache.GetSymbols(query)) out << '\t' << name;
        out << '\n';
    }
    SymbolFilter all = [](const std::string&, const std::string&, const std::string&) { return true; };
    const std::vector<std::string> walk = cache.GetSymbols(all);
    std::uint64_t checksum = 1469598103934665603ull;
    for (const std::string& name : walk) {
        for (char c : name) checksum = (checksum ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        checksum = (checksum ^ '\n') * 1099511628211ull;
    }
    out << "walk " << walk.size() << ' ' << checksum << '\n';
    for (size_t i = 0; i < walk.size(); i += 50) out << "w " << walk[i] << '\n';
    return out.str();
}

TEST(SymbolNamesLookups, AnswersOnAGeneratedLibraryAreThoseRecorded) {
    const ffstest::TempDir dir;
    const std::string database = dir.File("search.db");
    const std::vector<Row> rows = GenerateRows();
    ffstest::MakeSqliteFile(database, Script(rows));
    SymbolNamesCache::PurgeCache("SQL::Golden");
    SymbolNamesCache cache;
    ASSERT_TRUE(
        cache.Build(std::make_shared<SymbolNamesCacheBuilderSQL>(database, "Symbols"), "SQL::Golden"));
    const std::string answers = Answers(cache, rows);
    SymbolNamesCache::PurgeCache("SQL::Golden");

    const char* write = std::getenv("FFS_WRITE_GOLDEN");
    if (write && std::string(write) == "1") {
        std::ofstream(FFS_CACHE_GOLDEN, std::ios::binary) << answers;
        GTEST_SKIP() << "recorded " << FFS_CACHE_GOLDEN;
    }
    const std::string recorded = ffstest::ReadFile(FFS_CACHE_GOLDEN);
    ASSERT_FALSE(recorded.empty()) << "missing " << FFS_CACHE_GOLDEN;
    // Compared line by line, so that a failure names the first query that differs.
    std::istringstream got(answers), want(recorded);
    std::string gotLine, wantLine;
    int line = 0;
    while (std::getline(want, wantLine)) {
        ++line;
        ASSERT_TRUE(std::getline(got, gotLine)) << "answers end before line " << line;
        ASSERT_EQ(gotLine, wantLine) << "line " << line;
    }
    EXPECT_FALSE(std::getline(got, gotLine)) << "answers go on after line " << line;
}

}  // namespace
}  // namespace FreeFormSearch
