#include "tools/ffsearch/RowOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ffsearch {
namespace {

TEST(RowOrderTest, SortsQuantitiesByValueThenTextInNaturalOrderEmptyLast) {
    // Each list is in ascending order.
    const std::vector<std::vector<std::string>> ascending = {
        {"100n", "0.47u", "4k7", "10 k\xCE\xA9", "10k", "1M"},  // by value; equal ones by their text
        {"R2", "r3", "R10", "R10a", "R100"},
        {"10k", "abc", ""},  // a quantity, a text, nothing
        {"IC-0042", "IC-42", "IC-43"},
        {"-12V", "3V3", "5V"},
    };
    for (const auto& list : ascending)
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = 0; j < list.size(); ++j) {
                SCOPED_TRACE(list[i] + " / " + list[j]);
                EXPECT_EQ(SortsBefore(list[i], list[j], false), i < j);
                // Descending reverses everything but the empty value, which stays last.
                const bool emptyInvolved = list[i].empty() || list[j].empty();
                EXPECT_EQ(SortsBefore(list[i], list[j], true), emptyInvolved ? i < j : i > j);
            }
}

// CRecordingWriter keeps what reaches it: per row its Value cell, per block the count it was told.
class CRecordingWriter final : public IResultWriter {
public:
    void BeginBlock(const SBlockStart& block) override { log += "[" + block.name + ":"; }
    void WriteRow(const SResultRow& row) override {
        const auto cell = row.cells.find("Value");
        log += " " + (cell == row.cells.end() ? std::string("-") : cell->second.values.front());
        if (row.cells.count("Part Number") != 0) log += "+";  // a cell the writer does not show
    }
    void EndBlock(const SBlockEnd& end) override { log += " (" + std::to_string(end.matched) + ")]"; }
    void Finish() override { log += " end"; }
    bool NeedsColumn(const std::string& name) const override { return name != "Part Number"; }
    std::string log;
};

SResultRow Row(const std::string& value) {
    SResultRow row;
    if (!value.empty()) row.cells["Value"].values = {value};  // else a row without the cell
    return row;
}

// Feed writes `blocks` (each a list of Value texts) through `writer`, as a search would, honouring
// WantsRows; gives how many rows were offered.
std::size_t Feed(IResultWriter& writer, const std::vector<std::vector<std::string>>& blocks) {
    std::size_t offered = 0;
    for (std::size_t b = 0; b < blocks.size() && writer.WantsRows(); ++b) {
        SBlockStart start;
        start.name = std::to_string(b);
        writer.BeginBlock(start);
        for (const std::string& value : blocks[b]) {
            ++offered;
            writer.WriteRow(Row(value));
            if (!writer.WantsRows()) break;
        }
        SBlockEnd end;
        end.matched = blocks[b].size();
        writer.EndBlock(end);
    }
    writer.Finish();
    return offered;
}

TEST(RowOrderTest, SortsAndCutsEachDataSourceAndStopsWhenNoRowIsWanted) {
    const std::vector<std::vector<std::string>> blocks = {{"10k", "R10", "1k", "R2", "", "4k7"},
                                                          {"2", "1", "3"}};
    const struct {
        SRowOrder order;
        std::string log;
        std::size_t offered;
    } cases[] = {
        {{}, "[0: 10k R10 1k R2 - 4k7 (6)][1: 2 1 3 (3)] end", 9},
        {{"Value", false, 0, 0}, "[0: 1k 4k7 10k R2 R10 - (6)][1: 1 2 3 (3)] end", 9},
        {{"value", true, 0, 0}, "[0: R10 R2 10k 4k7 1k - (6)][1: 3 2 1 (3)] end", 9},
        {{"", false, 2, 0}, "[0: 10k R10 (2)][1: 2 1 (2)] end", 4},  // reading stops at the bound
        {{"Value", false, 2, 0}, "[0: 1k 4k7 (2)][1: 1 2 (2)] end", 9},
        {{"", false, 0, 7}, "[0: 10k R10 1k R2 - 4k7 (6)][1: 2 (1)] end", 7},
        {{"", false, 0, 3}, "[0: 10k R10 1k (3)] end", 3},  // the second data source is left out
        {{"Value", false, 4, 5}, "[0: 1k 4k7 10k R2 (4)][1: 1 (1)] end", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        CRecordingWriter recording;
        COrderedWriter writer(recording, c.order);
        EXPECT_EQ(Feed(writer, blocks), c.offered);
        EXPECT_EQ(recording.log, c.log);
    }
    // A sort column that the writer does not show is decoded for the sort and left out after it.
    CRecordingWriter recording;
    COrderedWriter byPart(recording, {"Part Number", true, 0, 0});
    SResultRow first = Row("a"), second = Row("b");
    first.cells["Part Number"].values = {"P1"};
    second.cells["Part Number"].values = {"P2"};
    byPart.BeginBlock({});
    byPart.WriteRow(first);
    byPart.WriteRow(second);
    byPart.EndBlock({});
    EXPECT_EQ(recording.log, "[: b a (2)]");
    EXPECT_TRUE(byPart.NeedsColumn("part number"));
    EXPECT_FALSE(COrderedWriter(recording, {}).NeedsColumn("Part Number"));
}

}  // namespace
}  // namespace ffsearch
