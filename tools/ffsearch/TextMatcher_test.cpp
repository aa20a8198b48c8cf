/*
 * Exercises the query matcher from both ends: query text goes through ParseQuery and is compiled
 * into a CTextMatcher, while plain term lists go straight to its other constructor. The matchers
 * then run over small hand-built rows. Most tests are tables of cases whose loop builds a fresh
 * matcher for each case. A cell's column number comes from the matcher that will read it, so the
 * matcher has to exist before the row does. The last test grades decoded rows by relevance instead
 * of matching raw cells.
 */
#include "tools/ffsearch/TextMatcher.h"

#include <gtest/gtest.h>

#include "tools/ffsearch/DataSourceSearch.h"
#include "tools/ffsearch/HelpText.h"

namespace ffsearch {
namespace {

using SCellText = CTextMatcher::SCellText;

// A query that does not parse fails the test with the parser's message but does not stop it, since
// EXPECT_TRUE carries on. The matcher outlives the local query, so it must keep its own copy of
// what it needs.
CTextMatcher Matcher(const std::string& text, const SMatchOptions& options = {}) {
    SQuery query;
    SQueryError error;
    EXPECT_TRUE(ParseQuery(text, query, error)) << text << ": " << error.message;
    return CTextMatcher(query, options);
}

// The table passes terms to the constructor directly, so no query syntax applies: "1|Digital" and
// "gate digital" reach the matcher as they stand. An empty list and an empty term both match.
TEST(TextMatcherTest, EveryTermMustOccurInASearchedCell) {
    const std::vector<SCellText> cells = {{"Quad 2-input NAND gate"},
                                          {"|Digital:74hc00.1|Digital:74hc00.2|", true}};
    const struct {
        std::vector<std::string> terms;
        bool matches;
    } cases[] = {
        {{}, true},
        {{""}, true},
        {{"nand"}, true},
        {{"NAND", "Gate"}, true},
        {{"74HC00.2"}, true},  // any value of a list
        {{"nand", "74hc595"}, false},
        {{"gate digital"}, false},  // a phrase is matched as it stands
        {{"2-input nand"}, true},
        {{"1|Digital"}, false},  // list values are matched one by one
    };
    for (const auto& c : cases) {
        // The expectations do not stop the loop, so the trace is what tells which case failed.
        SCOPED_TRACE(::testing::PrintToString(c.terms));
        EXPECT_EQ(CTextMatcher(c.terms, false).Matches(cells), c.matches);
    }
    // A cell that is not searched by default is seen only by a term that names its column.
    const CTextMatcher named = Matcher("nand Pins:PWR");
    // The lookup by "PINS" finds the column the query wrote as "Pins". The second cell is closed
    // to default terms, so "nand" must be met by the first cell and "PWR" by the second.
    const std::vector<SCellText> row = {{"NAND"}, {"1(PWR)", false, named.ColumnOf("PINS"), false}};
    EXPECT_TRUE(named.Matches(row));
    // This matcher names no column, so nothing in it can reach the Pins cell, although "pwr"
    // occurs there.
    EXPECT_FALSE(CTextMatcher({"pwr"}, false).Matches(row));
    EXPECT_EQ(named.Columns(), std::vector<std::string>{"Pins"});
    EXPECT_EQ(named.ColumnOf("Value"), CTextMatcher::kNoColumn);
}

TEST(TextMatcherTest, SkipsLinksAndTechnicalColumnsByDefault) {
    for (const char* name : {"Pins", "timestamp", "HEIGHT", "Underside Space", "PlaceInfo", "Duplicated"})
        EXPECT_TRUE(IsTechnicalColumn(name)) << name;
    for (const char* name : {"Description", "Value", "Part Number", "Symbol", "Datasheet"})
        EXPECT_FALSE(IsTechnicalColumn(name)) << name;
    for (const char* link :
         {"http://x.org/a.pdf", "HTTPS://x", "ftp://host/f", "www.ti.com/lit", "svn+ssh://r"})
        EXPECT_TRUE(IsLink(link)) << link;
    for (const char* text : {"see http://x", "http:", "1://", "wwwx", ""}) EXPECT_FALSE(IsLink(text)) << text;

    // help search names each of them.
    const std::string help = HelpText(ECommand::Search);
    // A technical column that is shown must also be named in the search help, so adding one to the
    // list without updating the help fails here. Columns that are not shown are passed over.
    for (const STechnicalColumn& column : TechnicalColumns())
        if (IsShownColumn(column.name)) {
            EXPECT_NE(help.find(column.name), std::string::npos) << column.name;
        }

    // Neither cell names a column, so only the form of the second value makes it a link. The
    // options in braces are wholeWords, then skipLinks.
    const std::vector<SCellText> cells = {{"Op amp"}, {"https://ti.com/lit/ds/lm358.pdf"}};
    EXPECT_FALSE(Matcher("pdf", {false, true}).Matches(cells));
    EXPECT_TRUE(Matcher("pdf", {false, false}).Matches(cells));
    EXPECT_TRUE(
        Matcher("Datasheet:pdf", {false, true})
            .Matches({{"Op amp"},
                      {"https://ti.com/ds.pdf", false, 0, true}}));  // a named column is searched as it is
}

TEST(TextMatcherTest, EvaluatesClausesAlternativesAndNegations) {
    // The three flags are the expected results for the three rows built in the loop: a 10k thick
    // film resistor, a 4k7 thin film resistor and a 100nF capacitor.
    const struct {
        const char* query;
        bool thick10k, thin4k7, cap;
    } cases[] = {
        {"resistor", true, true, false},
        {"thick OR thin", true, true, false},
        {"resistor -thick", false, true, false},
        {"NOT resistor", false, false, true},
        {"Value:>=4.7k Value:<=10k", true, true, false},
        {"Value:>4.7k", true, false, false},
        {"Value:<10000", false, true, true},  // 100nF reads as 1e-7
        {"Value:4k7..4k7", false, true, false},
        {"Value:=100n", false, false, true},
        {"Value:=\"10K\"", true, false, false},  // the whole value, any letter case
        {"Value:=\"10\"", false, false, false},
        {"Tolerance:<=1%", true, true, false},
        {"-Tolerance:<=1%", false, false, true},
        {"Value:>=1kV", true, true, false},  // units must agree; a cell with no unit agrees with any
        {"Value:>=1k\u03A9", true, true, false},
        {"Value:..1u", false, false, true},
        {"Value:resistor", false, false, false},  // a named column only
        {"thick OR Value:4k7..", true, true, false},
        {"\"film resistor\" 0603", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const CTextMatcher matcher = Matcher(c.query);
        // A column the query does not name gives kNoColumn, and its cell is still searched by
        // default. The description never gets a column, which is why "Value:resistor" finds
        // nothing.
        const int v = matcher.ColumnOf("Value"), t = matcher.ColumnOf("Tolerance");
        const auto cells = [&](const char* d, const char* x, const char* y) {
            return std::vector<SCellText>{{d}, {x, false, v}, {y, false, t}};
        };
        // For "Value:>=4.7k Value:<=10k" both clauses must hold: 10000 lies on the upper bound and
        // 4700 on the lower, and both count, while 1e-7 fails the first clause. With "Value:>4.7k"
        // the bound itself is excluded, so 4k7 drops out.
        EXPECT_EQ(matcher.Matches(cells("Thick film resistor 0402", "10k", "1%")), c.thick10k);
        EXPECT_EQ(matcher.Matches(cells("Thin film resistor 0603", "4k7", "±0.5%")), c.thin4k7);
        EXPECT_EQ(matcher.Matches(cells("Ceramic capacitor 0603", "100nF", "10 %")), c.cap);
    }
}

TEST(TextMatcherTest, FoldsCaseAndCompatibilityFormsAndFindsWholeWords) {
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: "\xB5" directly before "A" would be read as one longer number. Only the characters
    // next to an occurrence decide whether it is whole, so the point inside "32.768" does no harm.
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
        {"10k5", "10k", true, true},  // a letter beside a digit is a boundary
        {"110k", "10k", true, false},
        {"10kx", "10k", true, false},
        {"32.768kHz", "32.768", true, true},
        {"32.768kHz", "khz", true, true},
        {"32.768kHz", "kh", true, false},
        {"Amplifier_Operational", "amplifier", true, true},
        {"\xCF\x80"
         "120U30",
         "\xCF\x80", true, true},  // pi before digits
        {"\xCF\x80"
         "120U30",
         "u", true, true},
        {"\xCF\x80"
         "120U30",
         "12", true, false},
        {"R 10k 0402", "10k", true, true},
        {"RES-10K", "10k", true, true},
        {"usb_c", "usb", true, true},
        {"usbc", "usb", true, false},
        {"Größe", "grö", true, false},
        {"x größe", "GRÖSSE", true, true},
        {"café", "caf", true, false},  // é is a letter
        {"-12V rail", "-12v", true, true},
        {"110k 10k", "10k", true, true},  // a later occurrence may be whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell + " / " + c.term + (c.whole ? " (word)" : ""));
        EXPECT_EQ(CTextMatcher({c.term}, c.whole).Matches({{c.cell, false}}), c.matches);
    }
}

TEST(TextMatcherTest, MatchesMultiValueTextValueByValueAsDecoded) {
    // Backslashes are doubled in the source. The text |A\|B|C| holds the values "A|B" and "C", so
    // "a|b" is found and "b|c" would span two values. In |A\\|B| the escaped character is the
    // backslash itself, so the bar after it ends the value.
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
    // With no terms nothing can fail, even on a row without cells.
    EXPECT_TRUE(CTextMatcher({}, false).Matches({}));
}

TEST(TextMatcherTest, GradesRowsByWholeNamesThenWholeWordsThenParts) {
    // Pins holds LM358 as a whole word in every row. If it were graded, the "lm3580" and "none"
    // rows would score 2002 instead of 1001.
    const auto cells = [](const char* number, const char* symbol, const char* description) {
        CCells row;
        row["Part Number"].values = {number};
        row["Symbol"] = {{symbol, "Other:x.1"}, true};
        row["Description"].values = {description};
        row["Pins"].values = {"1(LM358)"};  // technical: never graded
        return row;
    };
    // For "lm358 amp" the part number is a whole value, 3, and "amp" is a whole word of the
    // description, 2: 1000 * 3 + 5 = 3005. "Description:lm358" ignores the equal part number and
    // finds only a part of "lm3580x", so it gives 1001.
    const struct {
        const char* query;
        CCells row;
        int relevance;
    } cases[] = {
        {"lm358", cells("LM358", "A:b.1", "x"), 3003},
        {"lm358", cells("X", "Analog:lm358.1", "x"), 3003},  // a symbol's bare name
        {"lm358", cells("X", "A:b.1", "dual lm358 amp"), 2002},
        {"lm358", cells("X", "A:b.1", "lm358dr"), 2002},  // digits then letters: a boundary
        {"lm358", cells("X", "A:b.1", "lm3580"), 1001},
        {"lm358", cells("X", "A:b.1", "none"), 1001},  // found in a column the row no longer holds
        {"lm358 amp", cells("LM358", "A:b.1", "op amp"), 3005},
        {"lm358 -amp Value:>=1k", cells("LM358", "A:b.1", "op amp"), 3003},  // negated and quantities aside
        {"Description:lm358", cells("LM358", "A:b.1", "lm3580x"), 1001},     // only the named column
        {"Value:>=1k", cells("LM358", "A:b.1", "x"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Relevance is called without asking Matches first, so some rows would not match their
        // query: "-amp" meets "op amp", and no row has a Value column. Such terms leave the grade
        // unchanged.
        EXPECT_EQ(Matcher(c.query).Relevance(c.row), c.relevance);
    }
}

}  // namespace
}  // namespace ffsearch
