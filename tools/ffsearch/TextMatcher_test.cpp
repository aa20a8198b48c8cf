#include "tools/ffsearch/TextMatcher.h"

#include <gtest/gtest.h>

namespace ffsearch {
namespace {

TEST(TextMatcherTest, EveryTermMustOccurInASearchedColumn) {
    CCells cells;
    cells["Description"] = {{"Quad 2-input NAND gate"}, false};
    cells["Symbol"] = {{"Digital:74hc00.1", "Digital:74hc00.2"}, true};
    cells["Manufacturer"] = {{"Nexperia"}, false};
    const SearchPlugin::CNameSet loaded = {"description", "SYMBOL", "Value"};

    const struct {
        std::vector<std::string> terms;
        bool inLoaded;
        bool inAny;
    } cases[] = {
        {{}, true, true},
        {{""}, true, true},
        {{"nand"}, true, true},
        {{"NAND", "Gate"}, true, true},
        {{"74HC00.2"}, true, true},  // any value of a list
        {{"nand", "74hc595"}, false, false},
        {{"nexperia"}, false, true},       // a column that is not loaded
        {{"gate digital"}, false, false},  // a phrase is matched as it stands
        {{"2-input nand"}, true, true},
        {{"1|Digital"}, false, false},  // list values are matched one by one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.terms));
        EXPECT_EQ(CTextMatcher(c.terms, false).Matches(cells, &loaded), c.inLoaded);
        EXPECT_EQ(CTextMatcher(c.terms, false).Matches(cells, nullptr), c.inAny);
    }
    const SearchPlugin::CNameSet none;
    EXPECT_FALSE(CTextMatcher({"nand"}, false).Matches(cells, &none));
}

TEST(TextMatcherTest, FoldsCaseAndCompatibilityFormsAndFindsWholeWords) {
    const struct {
        std::string cell;
        std::string term;
        bool whole;
        bool matches;
    } cases[] = {
        {"Übungen", "übungen", false, true},
        {"übungen", "ÜBUNGEN", false, true},
        {"ZERØ", "zerø", false, true},
        {"Straße", "STRASSE", false, true},
        {"10 \xC2\xB5"
         "A",
         "\xCE\xBC"
         "a",
         false, true},  // micro sign and Greek mu
        {"10 \xCE\xBC"
         "A",
         "\xC2\xB5"
         "A",
         false, true},
        {"1 k\xE2\x84\xA6", "k\xCE\xA9", false, true},  // ohm sign and omega
        {"1 k\xCE\xA9", "\xE2\x84\xA6", false, true},
        {"ﬁlter", "filter", false, true},  // a ligature
        {"bad\xff"
         "byte",
         "byte", false, true},
        {"10k5", "10k", false, true},
        {"10k5", "10k", true, false},
        {"R 10k 0402", "10k", true, true},
        {"RES-10K", "10k", true, true},
        {"usb_c", "usb", true, false},
        {"Größe", "grö", true, false},
        {"x größe", "GRÖSSE", true, true},
        {"café", "caf", true, false},  // é is a letter
        {"-12V rail", "-12v", true, true},
        {"10k5 10k", "10k", true, true},  // a later occurrence may be whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell + " / " + c.term + (c.whole ? " (word)" : ""));
        CCells cells;
        cells["Value"] = {{c.cell}, false};
        const CTextMatcher matcher({c.term}, c.whole);
        EXPECT_EQ(matcher.Matches(cells, nullptr), c.matches);
        EXPECT_EQ(matcher.Matches({{c.cell, false}}), c.matches);  // the cell as a provider gives it
    }
}

TEST(TextMatcherTest, MatchesMultiValueTextValueByValueAsDecoded) {
    const struct {
        std::string text;
        std::string term;
        bool whole;
        bool matches;
    } cases[] = {
        {"|A1|B2|", "b2", false, true},
        {"|A1|B2|", "1|b", false, false},  // never across two values
        {"|A1|B2", "B2", false, true},     // an unclosed last value counts
        {"|A1||", "a1", true, true},
        {"|A\\|B|C|", "a|b", false, true},  // an escaped delimiter belongs to the value
        {"|A\\|B|C|", "b|c", false, false},
        {"|A\\\\|B|", "a\\", true, true},
        {"|Größe|x|", "GRÖSSE", true, true},
        {"|", "|", false, false},
        {"", "a", false, false},
        {"plain|text", "n|t", false, true},  // text that does not begin with the delimiter is one value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.term);
        EXPECT_EQ(CTextMatcher({c.term}, c.whole).Matches({{c.text, true}}), c.matches);
    }
    // Every term must occur, each in any cell.
    const std::vector<CTextMatcher::SCellText> cells = {{"Quad NAND", false}, {"|74HC00|SN74|", true}};
    EXPECT_TRUE(CTextMatcher({"nand", "sn74"}, false).Matches(cells));
    EXPECT_FALSE(CTextMatcher({"nand", "74hc595"}, false).Matches(cells));
    EXPECT_TRUE(CTextMatcher({}, false).Matches({}));
}

}  // namespace
}  // namespace ffsearch
