#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <ffsearch/providers/rows/RowCells.h>
#include <ffsearch/providers/rows/RowTemplates.h>

namespace FreeFormSearch {
namespace {

using SearchPlugin::CColumnSet;
using SearchPlugin::CRow;

class RowCellsTest : public ::testing::Test {
protected:
    RowCellsTest() : m_columns{{"A", 1}, {"b", 1}, {"C", 1}} {}

    RowCells::Column Column(const std::string& name) const { return m_columns.find({name, 1}); }

    static std::map<std::string, std::string> Cells(const CRow& row) {
        std::map<std::string, std::string> cells;
        for (const auto& cell : row) cells[cell.first->first] = cell.second;
        return cells;
    }

    CColumnSet m_columns;
    RowCells m_cells;
    RowTemplates m_templates;
};

TEST_F(RowCellsTest, LaterCellOfAColumnWinsInFreshAndReusedRows) {
    CellOwner<std::string> kept(std::string("kept"));
    for (const bool reused : {false, true}) {
        SCOPED_TRACE(reused ? "reused row" : "fresh row");
        CRow row;
        if (reused) row[Column("b")] = "old b";
        for (int pass = 0; pass < 2; ++pass) {
            // The second pass makes the fresh row from the template that the first made.
            m_cells.Add(Column("C"), "c1");
            m_cells.Lend(Column("A"), kept);
            m_cells.Add(Column("C"), "c2");
            EXPECT_EQ("c2", m_cells.Last(Column("C"))->Text());
            EXPECT_EQ(nullptr, m_cells.Last(Column("b")));
            if (!reused) row.clear();
            m_cells.WriteInto(row, m_templates);
            std::map<std::string, std::string> expected = {{"A", "kept"}, {"C", "c2"}};
            if (reused) expected["b"] = "old b";
            EXPECT_EQ(expected, Cells(row));
            EXPECT_EQ(0u, m_cells.Size());
        }
        // The row's cells are in the column set's order, so the map finds them.
        EXPECT_EQ("c2", row.at(Column("C")));
    }
}

TEST_F(RowCellsTest, EachSequenceOfColumnsGetsItsOwnTemplate) {
    const std::vector<std::vector<std::string>> sequences = {
        {"C", "A"}, {"A", "C"}, {"C", "A", "b"}, {"C", "A"}};
    for (const auto& sequence : sequences) {
        CRow row;
        for (const std::string& name : sequence) m_cells.Add(Column(name), name + "!");
        m_cells.WriteInto(row, m_templates);
        std::map<std::string, std::string> expected;
        for (const std::string& name : sequence) expected[name] = name + "!";
        EXPECT_EQ(expected, Cells(row));
    }
    std::vector<RowCells::Column> written = {Column("C"), Column("A")};
    const RowTemplates::Template& shape = m_templates.Get(2, [&](size_t i) { return written[i]; });
    EXPECT_EQ(written, shape.written);
    EXPECT_EQ((std::vector<std::uint32_t>{1, 0}), shape.order);
}

TEST_F(RowCellsTest, ColumnsOfOneNameFromTwoSetsMakeOneCell) {
    const CColumnSet other{{"a", 1}};
    CRow row;
    m_cells.Add(other.begin(), "other a");
    m_cells.Add(Column("C"), "c");
    m_cells.Add(Column("A"), "own a");
    m_cells.WriteInto(row, m_templates);
    EXPECT_EQ(2u, row.size());
    EXPECT_EQ((std::map<std::string, std::string>{{"A", "own a"}, {"C", "c"}}), Cells(row));
}

TEST_F(RowCellsTest, ListEntriesAreLentOrEmptyOutsideTheList) {
    CellOwner<CStringArray> list;
    list.Renew(m_cells).Add("x");
    m_cells.LendAt(Column("A"), list, 0);
    m_cells.LendAt(Column("b"), list, -1);
    m_cells.LendAt(Column("C"), list, 1);
    CRow row;
    m_cells.WriteInto(row, m_templates);
    EXPECT_EQ((std::map<std::string, std::string>{{"A", "x"}, {"b", ""}, {"C", ""}}), Cells(row));
    // The row is written: the list may change for the next one.
    list.Renew(m_cells).RemoveAll();
    m_cells.LendAt(Column("A"), list, 0);
    m_cells.WriteInto(row, m_templates);
    EXPECT_EQ("", row.at(Column("A")));
}

#ifndef NDEBUG
TEST_F(RowCellsTest, ChangingAViewedTextBeforeTheRowIsWrittenStops) {
    CellOwner<CString> text(CString("first"));
    m_cells.Lend(Column("A"), text);
    EXPECT_DEATH(text.Renew(m_cells) = "second", "views this value");
    m_cells.Drop();
    text.Renew(m_cells) = "second";
    EXPECT_EQ("second", text.Get().Str());
}
#endif

}  // namespace
}  // namespace FreeFormSearch
