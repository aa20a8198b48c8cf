// Whole searches of a generated library of a few thousand parts, compared row by row with the rows
// recorded in testdata/generated-rows.txt. Set FFS_UPDATE_GOLDEN=1 to record them anew (only when a
// change of the rows is intended).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <ffsearch/providers/parts/GeneratedLibrary.h>
#include <ffsearch/providers/parts/PartsProviderTest.h>

#ifndef FFS_GENERATED_ROWS_FILE
#error "FFS_GENERATED_ROWS_FILE names the recorded rows"
#endif

namespace ffstest {
namespace {

// Escape writes a text on one line: backslash, tab, CR and LF escaped.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

class GeneratedRowsTest : public PartsProviderTest {
protected:
    // Dump runs a search of every partition and writes, per data source, its columns after the
    // search and one line per row: each cell as column index "=" text, in row order.
    std::string Dump(FreeFormSearch::CPdbDataProvider& provider) {
        std::ostringstream out;
        for (const char* ds : GeneratedLibrary::kPartitions) {
            RecordingObserver observer;
            std::vector<std::vector<std::pair<std::string, std::string>>> rows;
            if (provider.GetFirst(observer, ds)) {
                bool more = true;
                while (more && rows.size() < 100000) {
                    SearchPlugin::CRow row;
                    more = provider.GetNext(row);
                    rows.emplace_back();
                    for (const auto& cell : row) rows.back().emplace_back(cell.first->first, cell.second);
                }
            }
            const SearchPlugin::CColumnSet columns = provider.Columns(ds);
            out << "data source " << ds << ": " << rows.size() << " rows, " << observer.added
                << " columns added\ncolumns";
            // Cells name their column by its index in the column set, to keep the file small.
            std::map<std::string, size_t> index;
            for (const auto& column : columns) {
                index.emplace(column.first, index.size());
                out << '\t' << Escape(column.first) << ':' << column.second;
            }
            out << '\n';
            for (const auto& row : rows) {
                for (size_t i = 0; i < row.size(); ++i)
                    out << (i == 0 ? "" : "\t") << index[row[i].first] << '=' << Escape(row[i].second);
                out << '\n';
            }
        }
        return out.str();
    }
};

TEST_F(GeneratedRowsTest, SearchesGiveTheRecordedRows) {
    for (const GeneratedSymbolFile& file : GeneratedLibrary::Describe(m_library, kScheme, 2500, 20261224))
        AddSymbolFile(file.partition, file.symbol, file.extension);
    const auto provider = MakeProvider(kScheme);
    const std::string actual = Dump(*provider);

    const char* update = std::getenv("FFS_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(FFS_GENERATED_ROWS_FILE, std::ios::binary) << actual;
        GTEST_SKIP() << "recorded " << FFS_GENERATED_ROWS_FILE;
    }
    const std::string expected = ReadFile(FFS_GENERATED_ROWS_FILE);
    ASSERT_FALSE(expected.empty()) << "no recorded rows in " << FFS_GENERATED_ROWS_FILE;
    if (actual == expected) return;

    // Show the first line that differs; the whole output goes beside the test binary.
    std::ofstream("generated-rows.actual", std::ios::binary) << actual;
    std::istringstream a(actual), e(expected);
    std::string lineA, lineE;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreE = static_cast<bool>(std::getline(e, lineE));
        if (!moreA && !moreE) break;
        if (lineA != lineE || moreA != moreE) {
            ADD_FAILURE() << "line " << line
                          << " differs (all rows in generated-rows.actual)\nexpected: " << lineE
                          << "\nactual:   " << lineA;
            break;
        }
    }
}

// A row passed again keeps every cell that the next part does not write, except "Symbol", which
// each part writes anew from its own symbols.
TEST_F(GeneratedRowsTest, AReusedRowKeepsWhatThePartDoesNotWrite) {
    for (const GeneratedSymbolFile& file : GeneratedLibrary::Describe(m_library, kScheme, 600, 7))
        AddSymbolFile(file.partition, file.symbol, file.extension);
    const auto provider = MakeProvider(kScheme);
    for (const char* ds : {"Sorted", "Shuffled"}) {
        SCOPED_TRACE(ds);
        const std::vector<Cells> fresh = Search(*provider, ds, nullptr, 100000);
        ASSERT_EQ(300u, fresh.size());
        RecordingObserver observer;
        ASSERT_TRUE(provider->GetFirst(observer, ds));
        SearchPlugin::CRow row;
        Cells expected;
        for (const Cells& cells : fresh) {
            expected.erase("Symbol");
            for (const auto& cell : cells) expected[cell.first] = cell.second;
            provider->GetNext(row);
            ASSERT_EQ(expected, ToCells(row)) << "part " << cells.at("Part Number");
        }
        EXPECT_EQ(0, observer.added);
    }
}

}  // namespace
}  // namespace ffstest
