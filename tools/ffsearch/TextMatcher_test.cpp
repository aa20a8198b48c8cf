#include "tools/ffsearch/TextMatcher.h"

#include <gtest/gtest.h>

namespace ffsearch {
namespace {

TEST(TextMatcherTest, EveryWordMustOccurInASearchedColumn) {
    CCells cells;
    cells["Description"] = {{"Quad 2-input NAND gate"}, false};
    cells["Symbol"] = {{"Digital:74hc00.1", "Digital:74hc00.2"}, true};
    cells["Manufacturer"] = {{"Nexperia"}, false};
    const SearchPlugin::CNameSet searched = {"description", "SYMBOL", "Value"};

    const struct {
        std::vector<std::string> words;
        bool matches;
    } cases[] = {
        {{}, true},
        {{""}, true},
        {{"nand"}, true},
        {{"NAND", "Gate"}, true},
        {{"74HC00.2"}, true},  // any value of a list
        {{"nand", "74hc595"}, false},
        {{"nexperia"}, false},      // not a searched column
        {{"gate digital"}, false},  // one word is matched as it stands
        {{"1|Digital"}, false},     // list values are matched one by one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        EXPECT_EQ(CTextMatcher(c.words).Matches(cells, searched), c.matches);
    }
    EXPECT_FALSE(CTextMatcher({"nand"}).Matches(cells, {}));
}

}  // namespace
}  // namespace ffsearch
