// The query evaluation of whole searches against a plain full pass: every row of a generated
// library is read once with no query, then each random query's search must give exactly the rows of
// that pass that a simple reading of the query accepts.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/libdb/LibraryFixture.h"
#include "tools/ffsearch/CentralLibrary.h"
#include "tools/ffsearch/DataSourceSearch.h"
#include "tools/ffsearch/Query.h"
#include "tools/ffsearch/QueryTesting.h"
#include "tools/ffsearch/TextMatcher.h"
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/providers/parts/GeneratedLibrary.h>

namespace ffsearch {
namespace {

// SRecordedRow is a written row: its data source and its cells, every column decoded.
struct SRecordedRow {
    std::string dataSource;
    CCells cells;
};

// CRecorder keeps everything that a search writes. A row does not carry its data source, so the
// name given to BeginBlock is remembered and joined to each row that follows; one recorder can
// thus take several data sources in turn.
class CRecorder final : public IResultWriter {
public:
    void BeginBlock(const SBlockStart& block) override { m_dataSource = block.name; }
    void WriteRow(const SResultRow& row) override { rows.push_back({m_dataSource, row.cells}); }
    void EndBlock(const SBlockEnd&) override {}
    void Finish() override {}
    std::vector<SRecordedRow> rows;

private:
    std::string m_dataSource;
};

// A term of a generated query, kept as the simple reading needs it.
struct SRefTerm {
    bool negated = false;
    std::string column;  // empty: the columns searched by default
    std::string text;    // Text: occurs inside a value
    bool compare = false;
    long long low = 0, high = 0;  // Compare: low <= value <= high, in the values' own unit
};

// RefQuantity reads the quantities that the generated library holds: [-]digits, then k, % or
// nothing (a filter without a unit agrees with a value in %).
bool RefQuantity(const std::string& value, long long& number) {
    // A minus counts as a sign only when something follows it: a lone "-" leaves `at` at 0, has no
    // digit there and is refused below.
    std::size_t at = value.size() > 1 && value[0] == '-' ? 1 : 0;
    const std::size_t digits = value.find_first_not_of("0123456789", at);
    const std::size_t end = digits == std::string::npos ? value.size() : digits;
    // No digit at all is no quantity. Twelve digits at most keep std::stoll and the later factor
    // of 1000 well inside a long long.
    if (end == at || end - at > 12) return false;
    const bool kilo = end + 1 == value.size() && value[end] == 'k';
    // What follows the digits must be exactly one k or %, so "5%" reads as 5, while "10k 1%" and
    // "4k7" are refused.
    if (end != value.size() && !kilo && !(end + 1 == value.size() && value[end] == '%')) return false;
    // The part cut out from 0 includes the minus, so "-20k" gives -20 * 1000 = -20000.
    number = std::stoll(value.substr(0, end)) * (kilo ? 1000 : 1);
    return true;
}

bool RefTechnical(const std::string& column) {
    for (const char* name : {"Pins", "Timestamp", "Height", "Underside Space"})
        if (SearchPlugin::EqualsNoCase(column, name)) return true;
    return false;
}

// RefHolds looks for one value of one cell that satisfies the term and leaves `negated` to
// ReferenceAccepts. A row without the named column therefore gives false, which a negated term
// turns into acceptance.
bool RefHolds(const SRefTerm& term, const SRecordedRow& row) {
    for (const auto& [column, cell] : row.cells) {
        // A term that names a column looks there even when it is a technical one; RefTechnical
        // only narrows terms without a column.
        if (term.column.empty() ? RefTechnical(column) : !SearchPlugin::EqualsNoCase(term.column, column))
            continue;
        for (const std::string& value : cell.values) {
            long long number = 0;
            if (term.compare ? RefQuantity(value, number) && term.low <= number && number <= term.high
                             : FoldText(value).find(FoldText(term.text)) != std::string::npos)
                return true;
        }
    }
    return false;
}

// Written flattens a row to one string, so that whole results compare with == and a mismatch
// prints readably. CCells is a sorted map, so equal cells give equal text whatever order they were
// filled in.
std::string Written(const SRecordedRow& row) {
    std::string text = row.dataSource;
    for (const auto& [column, cell] : row.cells) {
        text += "\n" + column + "=";
        for (const std::string& value : cell.values) text += value + "|";
    }
    return text;
}

TEST(QueryFullPassTest, SearchesGiveTheRowsOfAFullPassThatTheQueryAccepts) {
    const ffstest::TempDir temp;
    ffstest::LibraryFixture fixture;
    const auto symbols = ffstest::GeneratedLibrary::Describe(fixture, "Main", 300, 23);
    fixture.Write(temp.File("lib"), "Lib.clb");
    std::string sql = "CREATE TABLE SymbolNames(Partition TEXT, Symbol TEXT, Extension TEXT);";
    for (const auto& file : symbols)
        sql += "INSERT INTO SymbolNames VALUES(" + ffstest::LibraryFixture::SqlQuote(file.partition) + "," +
               ffstest::LibraryFixture::SqlQuote(file.symbol) + "," +
               ffstest::LibraryFixture::SqlQuote(file.extension) + ");";
    ffstest::MakeSqliteFile(temp.File("lib/search.db"), sql);
    SOptions options;
    options.library = temp.File("lib/Lib.clb");
    std::string error;
    const auto library = CCentralLibrary::OpenCurrent(options, error);
    ASSERT_TRUE(library) << error;

    std::ostringstream nowhere;
    CProgressLine line(nowhere, false);
    CSearchProgress progress(line, library->DataSources().size());
    const auto search = [&](const CTextMatcher& matcher) {
        CRecorder recorder;
        for (const auto& dataSource : library->DataSources())
            SearchDataSource(PlanSearch(*dataSource, {}), matcher, false, recorder, progress);
        return recorder.rows;
    };
    // A matcher without clauses accepts every row; this one pass is the stock that each expected
    // result below is picked from.
    const std::vector<SRecordedRow> all = search(CTextMatcher({}, false));
    ASSERT_GT(all.size(), 250u);

    std::mt19937 random(2027);
    const char* const words[] = {"PWR",  "in",     "Generated", "part 1", "CELL_1", "sym_4",
                                 "top_", "Mixed",  "name4",     "k",      "100%",   "ALT_",
                                 "1(",   "p-0001", "G1",        "analog", "1",      "-"};
    const char* const columns[] = {"Pins",        "Height", "Timestamp", "Description", "Symbol",
                                   "Part Number", "Prop1",  "prop2",     "Cell",        "Part Gates"};
    std::size_t matchedRows = 0;
    for (int q = 0; q < 120; ++q) {
        std::vector<std::vector<SRefTerm>> clauses;
        const auto make = [&](std::mt19937& r) {
            SRefTerm term;
            term.negated = r() % 4 == 0;
            // The 10 must stay the length of `columns`.
            if (r() % 2) term.column = columns[r() % 10];
            if (r() % 3 == 0) {
                term.compare = true;
                // The factor of 1000 spreads the bounds over small and large values: a first draw
                // of 5 with the factor gives 5 * 1000 - 20 = 4980. `high` adds a width that is
                // never negative, because ParseQuery refuses a range whose low end is above its
                // high end.
                term.low = static_cast<long long>(r() % 600) * (r() % 2 ? 1000 : 1) - 20;
                term.high = term.low + static_cast<long long>(r() % 400000);
            } else {
                term.text = words[r() % (sizeof words / sizeof *words)];
            }
            return term;
        };
        const auto write = [](const SRefTerm& term) {
            // The column is always quoted because names such as Part Number hold a blank.
            std::string written = (term.negated ? "-" : "") +
                                  std::string(term.column.empty() ? "" : "\"" + term.column + "\":");
            if (term.compare) return written + std::to_string(term.low) + ".." + std::to_string(term.high);
            // The quotes make words such as "-" and "1(" plain text to the parser, and keep "part
            // 1" one term.
            return written + "\"" + term.text + "\"";
        };
        const std::string text = testing::RandomQuery(random, 2, clauses, make, write);
        SCOPED_TRACE(text);
        SQuery query;
        SQueryError wrong;
        ASSERT_TRUE(ParseQuery(text, query, wrong)) << wrong.message;
        std::vector<std::string> expected, found;
        for (const SRecordedRow& row : all)
            if (testing::ReferenceAccepts(clauses, [&](const SRefTerm& term) { return RefHolds(term, row); }))
                expected.push_back(Written(row));
        for (const SRecordedRow& row : search(CTextMatcher(query, SMatchOptions{false, true})))
            found.push_back(Written(row));
        // Comparing the vectors checks the order and any repeated rows too, not just which rows
        // were found.
        ASSERT_EQ(found, expected);
        matchedRows += found.size();
    }
    // The queries neither take nor leave nearly every row.
    EXPECT_GT(matchedRows, 120 * all.size() / 10);
    // With 300 rows, for example, the 120 queries make 36000 pairs, of which more than 3600 and
    // fewer than 32400 must match; outside those bounds, agreement would say little about the
    // matcher.
    EXPECT_LT(matchedRows, 120 * all.size() * 9 / 10);
}

}  // namespace
}  // namespace ffsearch
