// The examples of docs/symbol-files.md, read from the document itself, give the rows it says.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "providers/symbols/SymbolProviderAccess.h"
#include "testsupport/RecordingObserver.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestSettings.h"
#include <ffsearch/host/MultiValue.h>
#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/providers/symbols/CSymbolDataProvider.h>

#ifndef FFS_DOCS_DIR
#error "FFS_DOCS_DIR names the folder of the documents"
#endif

namespace {

using Cells = std::map<std::string, std::string>;

// SearchOneFile searches a data source `partition` whose only symbol file `name` holds `bytes`, and
// gives the cells of its row, without the place information.
Cells SearchOneFile(const std::string& partition, const std::string& name, const std::string& bytes) {
    // The reader opens directory + "/sym/" + name, so the file is written below "sym".
    ffstest::TempDir dir;
    dir.Write("sym/" + name, bytes);
    ffstest::TestSettings settings;
    FreeFormSearch::CSymbolDataProvider provider(settings);
    ffstest::SymbolProviderAccess::Register(provider, partition, dir.Path());
    ffstest::RecordingObserver observer;
    Cells cells;
    // The empty map then fails the caller's comparison, since both tests expect at least one cell.
    if (!provider.GetFirst(observer, partition)) return cells;
    SearchPlugin::CRow row;
    // GetNext fills the row and tells whether another follows, so false still comes with a row to
    // compare.
    EXPECT_FALSE(provider.GetNext(row)) << "one file gives one row";
    // The keys are column iterators, so names are copied out while the provider still lives.
    for (const auto& cell : row) cells[cell.first->first] = cell.second;
    cells.erase(SearchPlugin::PlaceInfo::PI_COLUMN_NAME);
    return cells;
}

class SymbolFilesDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_text = ffstest::ReadFile(std::string(FFS_DOCS_DIR) + "/symbol-files.md");
        // A fatal failure in SetUp keeps the test body from running on an empty text.
        ASSERT_FALSE(m_text.empty());
    }
    std::string m_text;
};

TEST_F(SymbolFilesDocumentTest, ExampleFileGivesTheDocumentedRow) {
    const std::string heading = "## Examples of every line kind";
    const size_t section = m_text.find(heading);
    ASSERT_NE(section, std::string::npos);
    const size_t blockStart = m_text.find("```\n", section);
    const size_t blockEnd = m_text.find("\n```", blockStart + 4);
    ASSERT_NE(blockEnd, std::string::npos);
    // The block starts after the four characters of the opening fence, and the + 1 keeps the last
    // line's newline: with fences found at 10 and 30, it takes 17 characters from 14.
    const std::string file = m_text.substr(blockStart + 4, blockEnd + 1 - (blockStart + 4));

    std::smatch where;
    // The match results point into this string, so it must be a named variable that outlives them.
    const std::string rest = m_text.substr(blockEnd);
    ASSERT_TRUE(std::regex_search(rest, where, std::regex("In the file `SymbolLibs/([^/`]+)/sym/([^`]+)`")));
    const std::string partition = where[1];
    const std::string name = where[2];

    // The table: one "| column | cell |" line a cell; a cell is its first `text`, or empty.
    Cells expected;
    // Reading starts at the sentence that names the file, so earlier tables are not taken for the
    // expected row.
    std::istringstream lines(rest.substr(static_cast<size_t>(where.position(0))));
    const std::regex tableRow("^\\| ([^|]+?) \\| (.*) \\|$");
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        std::smatch cell;
        // This line does not fit tableRow, so without the skip it would end the table right after
        // its header.
        if (line.compare(0, 4, "|---") == 0) continue;
        if (!std::regex_match(line, cell, tableRow)) {
            if (inTable) break;
            continue;
        }
        inTable = true;
        const std::string column = cell[1];
        const std::string text = cell[2];
        if (column == "column") continue;
        if (column == SearchPlugin::PlaceInfo::PI_COLUMN_NAME) continue;
        std::smatch quoted;
        // Only a code span at the start counts, so "`4` (a remark)" gives 4.
        if (std::regex_search(text, quoted, std::regex("^`([^`]*)`")))
            expected[column] = quoted[1];
        else if (text.compare(0, 5, "empty") == 0)
            expected[column] = "";
        else
            ADD_FAILURE() << "cannot read the cell of " << column << ": " << text;
    }
    ASSERT_EQ(expected.count("Symbol"), 1u);
    // The document shows the reference untagged, while the provider delivers it tagged.
    expected["Symbol"] = SearchPlugin::CMultiValueTagger::Tag(expected["Symbol"]);

    EXPECT_EQ(SearchOneFile(partition, name, file), expected);
}

TEST_F(SymbolFilesDocumentTest, LineWithAMissingFieldGivesTheDocumentedProperty) {
    std::smatch example;
    // The \s+ lets the sentence wrap over lines in the document; the groups are the line, the
    // property and its value.
    ASSERT_TRUE(std::regex_search(m_text, example,
                                  std::regex("`(U [^`]*)` gives\\s+the\\s+property\\s+`([^`]*)`\\s+\\(value\\s+`([^`]*)`\\)")));
    Cells cells = SearchOneFile("P", "s.1", example[1].str() + "\n");
    // These two cells come with the row whatever the line says; what remains must be exactly the
    // documented property.
    cells.erase("Symbol");
    cells.erase("Duplicated");
    EXPECT_EQ(cells, (Cells{{example[2], example[3]}}));
}

}  // namespace
