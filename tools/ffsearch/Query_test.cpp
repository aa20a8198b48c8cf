/*
 * Checks query parsing against fixed tables, and query matching against a second, plain
 * evaluation. The table tests turn a parsed query back into text with Show, or compare an error's
 * place and message. The random test draws rows and terms from small pools and spells the terms as
 * query text. CTextMatcher then answers from the parsed text and ReferenceMatches from the terms
 * themselves, row by row. The pools carry the number and unit of each spelling, so the reference
 * never parses a quantity, and a new spelling needs its right value beside it.
 */
#include "tools/ffsearch/Query.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "tools/ffsearch/QueryTesting.h"
#include "tools/ffsearch/TextMatcher.h"
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/MultiValue.h>

namespace ffsearch {
namespace {

// Show writes a parsed query compactly: clauses in brackets, alternatives split by '|', '-' for
// negation, the column before ':', Exact as ==, a comparison as its bounds.
std::string Show(const SQuery& query) {
    std::string out;
    for (const SClause& clause : query.clauses) {
        out += out.empty() ? "[" : " [";
        for (std::size_t i = 0; i < clause.size(); ++i) {
            const STerm& term = clause[i].term;
            out += (i == 0 ? "" : "|") + std::string(clause[i].negated ? "-" : "");
            if (!term.column.empty()) out += term.column + ":";
            if (term.kind == STerm::EKind::Text) out += "'" + term.text + "'";
            if (term.kind == STerm::EKind::Exact) out += "=='" + term.text + "'";
            if (term.kind == STerm::EKind::Compare) {
                // An absent bound shows as a round bracket with nothing beside it: >=9k gives
                // [9000.000000,). std::to_string prints six decimals, so 100n shows as 0.000000.
                out += term.hasLow ? (term.lowOpen ? "(" : "[") + std::to_string(term.low.value)
                                   : std::string("(");
                out += ",";
                out += term.hasHigh ? std::to_string(term.high.value) + (term.highOpen ? ")" : "]")
                                    : std::string(")");
                // The unit shows as its number in EUnit, u8 for % and u4 for V in the cases below,
                // so reordering that enumeration changes the expected strings.
                if (term.unit != EUnit::None) out += "u" + std::to_string(static_cast<int>(term.unit));
            }
        }
        out += "]";
    }
    return out;
}

TEST(QueryTest, ParsesEveryFormOfTheGrammar) {
    const struct {
        const char* text;
        const char* parsed;
    } cases[] = {
        {"", ""},
        {"  ", ""},
        {"nand gate", "['nand'] ['gate']"},
        {"\"nand gate\"", "['nand gate']"},
        {"10k OR 4k7 0603", "['10k'|'4k7'] ['0603']"},
        {"a OR b OR c", "['a'|'b'|'c']"},
        {"-obsolete NOT smd", "[-'obsolete'] [-'smd']"},
        {"Value:10k", "[Value:'10k']"},
        {"\"Part Number\":RES-0402", "[Part Number:'RES-0402']"},
        {"Description:\"film resistor\"", "[Description:'film resistor']"},
        {"Value:=\"10k\"", "[Value:=='10k']"},
        {"Value:>=9k", "[Value:[9000.000000,)]"},
        {"Value:>9k", "[Value:(9000.000000,)]"},
        {"Tolerance:<=1%", "[Tolerance:(,1.000000]u8]"},
        {"Tolerance:<1%", "[Tolerance:(,1.000000)u8]"},
        {"Value:=100n", "[Value:[0.000000,0.000000]]"},
        {"Value:9k..11k", "[Value:[9000.000000,11000.000000]]"},
        {"Value:..1u", "[Value:(,0.000001]]"},
        {"V:3V3..", "[V:[3.300000,)u4]"},
        {">=5V", "[[5.000000,)u4]"},
        {"-Value:>=9k OR NOT x", "[-Value:[9000.000000,)|-'x']"},
        {"1:1 12:00", "['1:1'] ['12:00']"},  // a column name begins with a letter
        {"a\"b", "['a\"b']"},                // a quote inside a word is a letter
        {"\"say \\\"hi\\\"\" \"a\\\\b\"", "['say \"hi\"'] ['a\\b']"},
        {"or and not", "['or'] ['and'] ['not']"},  // only capitals are keywords
        {"ORANGE NOTE", "['ORANGE'] ['NOTE']"},
        {"\xCE\xA9:1", "[\xCE\xA9:'1']"},
        {"x-y -12V\t", "['x-y'] [-'12V']"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SQuery query;
        SQueryError error;
        ASSERT_TRUE(ParseQuery(c.text, query, error)) << error.message;
        EXPECT_EQ(Show(query), c.parsed);
    }
}

// `at` counts from the start of the query and may equal its length, as 8 does for Value:>=.
// DescribeQueryError takes it in bytes and turns it into a display column: in Größe:>=9q the
// two-byte ö and ß put byte 9, the '=', in column 7, and the indent of two makes nine blanks
// before the caret.
TEST(QueryTest, PointsAtTheOffendingCharacter) {
    const struct {
        const char* text;
        std::size_t at;
        const char* message;
    } cases[] = {
        {"OR a", 0, "OR needs a term on its left"},
        {"a OR", 2, "OR needs a term on its right"},
        {"a OR OR b", 2, "OR needs a term on its right"},
        {"a NOT", 2, "NOT needs a term after it"},
        {"- a", 0, "'-' needs a term right after it"},
        {"\"nand gate", 0, "this quote is not closed"},
        {"Value:\"10k", 6, "this quote is not closed"},
        {"\"\"", 0, "the quotes hold no text"},
        {"\"\":x", 0, "a column name must not be empty"},
        {"Value: 10k", 6, "'Value:' needs a value right after it"},
        {"\"nand\"gate", 6, "a blank must follow the closing quote"},
        {"Value:>=", 8, "'>=' needs a quantity right after it"},
        {"Value:>=9q", 8, "'9q' is not a quantity"},
        {"Value:9k..11q", 10, "'11q' is not a quantity"},
        {"Value:..", 6, "'..' needs a quantity on one side at least"},
        {"Value:11k..9k", 6, "the range is empty: '11k' is above '9k'"},
        {"V:1V..2A", 4, "the two ends of the range name different units"},
        {"x <none>", 3, "'none>' is not a quantity"},
        {"...", 2, "'.' is not a quantity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SQuery query;
        SQueryError error;
        ASSERT_FALSE(ParseQuery(c.text, query, error));
        EXPECT_EQ(error.at, c.at);
        // Only the start of the message is compared, so a message may go on after the listed
        // words.
        EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << error.message;
    }
    // The caret stands under the character, counted in display columns.
    EXPECT_EQ(DescribeQueryError("Größe:>=9q", {9, "bad"}), "bad\n  Größe:>=9q\n         ^");
}

// The first list is read as one query, so OR may stand between two arguments. Each entry of the
// second becomes a text term of its own: -12V is no negation there, and a:b names no column.
TEST(QueryTest, ArgumentsFormOneQueryAndLiteralsStandAsTheyAre) {
    SQuery query;
    std::string error;
    ASSERT_TRUE(ParseArguments({"10k", "OR", "Value:4k7"}, {"-12V", "a:b", "nand gate"}, query, error));
    EXPECT_EQ(Show(query), "['10k'|Value:'4k7'] ['-12V'] ['a:b'] ['nand gate']");
    EXPECT_FALSE(ParseArguments({"a", "OR"}, {}, query, error));
    EXPECT_EQ(error, "wrong query: OR needs a term on its right\n  a OR\n    ^");
}

// The random comparison: rows of generated cells, queries built as terms and written as text; the
// matcher's answer on the parsed text must be the answer of a plain reading of the terms.
struct SSpelling {
    const char* text;
    double value;
    EUnit unit;
};
// ReferenceHolds finds a cell's number by its exact text, so a quantity that MakeRow puts under
// Value or Tolerance must be listed here, or the reference takes it for none. The ±5% literal is
// split because the hex escape would otherwise take the 5 as one more of its digits.
const SSpelling kCellSpellings[] = {
    {"10k", 1e4, EUnit::None},
    {"10K", 1e4, EUnit::None},
    {"10 k\xCE\xA9", 1e4, EUnit::Ohm},
    {"10000", 1e4, EUnit::None},
    {"4k7", 4.7e3, EUnit::None},
    {"0.1uF", 1e-7, EUnit::Farad},
    {"100nF", 1e-7, EUnit::Farad},
    {"100 n", 1e-7, EUnit::None},
    {"1%", 1, EUnit::Percent},
    {"\xC2\xB1"
     "5%",
     5, EUnit::Percent},
    {"3V3", 3.3, EUnit::Volt},
    {"2R2", 2.2, EUnit::Ohm},
    {"16 V", 16, EUnit::Volt},
    {"22pF", 22e-12, EUnit::Farad},
    {"1M", 1e6, EUnit::None},
};
const SSpelling kQuerySpellings[] = {
    {"9k", 9e3, EUnit::None},    {"10k", 1e4, EUnit::None},       {"4k7", 4.7e3, EUnit::None},
    {"100n", 1e-7, EUnit::None}, {"1%", 1, EUnit::Percent},       {"5%", 5, EUnit::Percent},
    {"3.3V", 3.3, EUnit::Volt},  {"1k\xCE\xA9", 1e3, EUnit::Ohm}, {"2R2", 2.2, EUnit::Ohm},
    {"1u", 1e-6, EUnit::None},   {"10uF", 1e-5, EUnit::Farad}};
// STRASSE and Résistance are counterparts of straße and résistance in kWords. The reference calls
// FoldText itself, so this test compares results under that folding and does not check the folding
// on its own.
const char* const kDescriptions[] = {
    "Thick film resistor 0402", "Ceramic capacitor X7R", "Op amp",      "LDO regulator 3V3",
    "Quad NAND gate",           "Résistance CMS",        "10k pull-up", "STRASSE"};
const char* const kWords[] = {"resistor", "capacitor", "10k",        "pdf",  "pwr",           "lm358",
                              "3v3",      "X7R",       "résistance", "amp",  "film resistor", "straße",
                              "res",      "0402",      "1(in)",      "https"};
const char* const kColumns[] = {"Description", "Value",  "Tolerance",  "Pins",
                                "Datasheet",   "Symbol", "Part Number"};

struct SGenCell {
    std::string column;
    std::string text;
    bool isList = false;
};

struct SGenTerm {
    bool negated = false;
    STerm::EKind kind = STerm::EKind::Text;
    std::string column, text;
    int op = 0;  // Compare: 0 =, 1 >=, 2 >, 3 <=, 4 <, 5 range
    SSpelling low{}, high{};
};

template <class T, std::size_t N>
const T& Pick(std::mt19937& random, const T (&items)[N]) {
    return items[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

std::vector<SGenCell> MakeRow(std::mt19937& random) {
    std::vector<SGenCell> row;
    // A column is left out one time in four, so that terms also meet rows that lack it.
    const auto maybe = [&] { return random() % 4 != 0; };
    if (maybe()) row.push_back({"Description", Pick(random, kDescriptions)});
    if (maybe()) row.push_back({"Value", Pick(random, kCellSpellings).text});
    if (maybe()) row.push_back({"Tolerance", random() % 5 == 0 ? "n/a" : Pick(random, kCellSpellings).text});
    if (maybe()) row.push_back({"Pins", random() % 2 ? "1(IN) 2(PWR)" : "1(OUT)"});
    if (maybe()) {
        // The first and the last are links, which a text term without a column does not look in;
        // the middle one is plain text that mentions a file.
        const char* links[] = {"https://example.com/lm358.pdf", "see lm358.pdf", "www.ti.com/res"};
        row.push_back({"Datasheet", Pick(random, links)});
    }
    if (maybe()) row.push_back({"Symbol", random() % 2 ? "|Discrete:res.1|Analog:lm358.1|" : "|10k|", true});
    if (maybe()) row.push_back({"Part Number", random() % 2 ? "RES-0402-10K" : "CAP 100N"});
    return row;
}

SGenTerm MakeTerm(std::mt19937& random) {
    SGenTerm term;
    term.negated = random() % 4 == 0;
    // Of the ten shapes, 0 to 2 are text without a column, 3 and 4 text in a column, 5 and 6 exact
    // values in a column, and 7 to 9 comparisons.
    const unsigned shape = random() % 10;
    if (shape >= 3) term.column = Pick(random, kColumns);
    if (shape < 5) {
        term.text = Pick(random, kWords);
    } else if (shape < 7) {
        term.kind = STerm::EKind::Exact;
        // "10" and "res.1" occur inside cells but are never a whole value, so they tell an exact
        // term from a search inside the text.
        const char* whole[] = {"10k", "10K", "Op amp", "1(OUT)", "10", "res.1"};
        term.text = Pick(random, whole);
    } else {
        term.kind = STerm::EKind::Compare;
        // MakeRow draws from kCellSpellings for these two columns only. The lower-case `value`
        // must still find Value.
        term.column = random() % 2 ? "value" : "Tolerance";  // any letter case
        term.op = static_cast<int>(random() % 6);
        term.low = Pick(random, kQuerySpellings);
        term.high = Pick(random, kQuerySpellings);
        if (term.op == 5) {
            // ParseQuery refuses a range whose ends name different units or whose low end is above
            // the high one, so both are repaired here: 3.3V with 5% becomes 3.3V..3.3V. Whole
            // spellings are swapped, so each number keeps its text and unit: 10k and 9k become
            // 9k..10k.
            if (term.low.unit != term.high.unit && term.low.unit != EUnit::None &&
                term.high.unit != EUnit::None)
                term.high = term.low;
            if (term.low.value > term.high.value) std::swap(term.low, term.high);
        }
    }
    return term;
}

std::string Write(const SGenTerm& term) {
    const auto quoted = [](const std::string& text) {
        return text.find_first_of(" :\"") == std::string::npos ? text : "\"" + text + "\"";
    };
    std::string out = term.negated ? "-" : "";
    if (!term.column.empty()) out += quoted(term.column) + ":";
    if (term.kind == STerm::EKind::Text)
        return out + (term.column.empty() ? quoted(term.text) : "\"" + term.text + "\"");
    if (term.kind == STerm::EKind::Exact) return out + "=\"" + term.text + "\"";
    // The order is that of SGenTerm::op from 0 to 4; op 5 is the range written last.
    const char* ops[] = {"=", ">=", ">", "<=", "<"};
    if (term.op < 5) return out + ops[term.op] + term.low.text;
    return out + term.low.text + ".." + term.high.text;
}

// ReferenceHolds answers for a single value and leaves out the negation. `named` tells that the
// term has a column, which lifts the rule that links are not searched for text.
bool ReferenceHolds(const SGenTerm& term, const std::string& value, bool named) {
    const std::string folded = FoldText(value);
    switch (term.kind) {
        case STerm::EKind::Text:
            return folded.find(FoldText(term.text)) != std::string::npos &&
                   (named || value.rfind("https://", 0) != 0) && (named || value.rfind("www.", 0) != 0);
        case STerm::EKind::Exact:
            return folded == FoldText(term.text);
        case STerm::EKind::Compare:
            break;
    }
    for (const SSpelling& spelling : kCellSpellings) {
        if (value != spelling.text) continue;
        // A range takes its unit from whichever end names one, so 1u..3.3V counts as volts. The
        // other comparisons use `low` alone.
        const EUnit unit = term.op == 5 && term.low.unit == EUnit::None ? term.high.unit : term.low.unit;
        // Two named units must be the same: the cell 3V3 fails >2R2 although 3.3 is above 2.2. A
        // side without a unit agrees with any.
        if (spelling.unit != unit && spelling.unit != EUnit::None && unit != EUnit::None) return false;
        const int low = CompareQuantities(spelling.value, term.low.value);
        const int high = CompareQuantities(spelling.value, term.high.value);
        switch (term.op) {
            case 0:
                return low == 0;
            case 1:
                return low >= 0;
            case 2:
                return low > 0;
            case 3:
                return low <= 0;
            case 4:
                return low < 0;
            default:
                return low >= 0 && high <= 0;
        }
    }
    return false;  // "n/a" and text hold no quantity
}

// ReferenceMatches says for each term whether some value of a column it covers holds, and
// ReferenceAccepts applies the negation and joins the clauses. A column that the row lacks gives
// false, so a negated term on it is true.
bool ReferenceMatches(const std::vector<std::vector<SGenTerm>>& clauses, const std::vector<SGenCell>& row) {
    return testing::ReferenceAccepts(clauses, [&](const SGenTerm& term) {
        for (const SGenCell& cell : row) {
            const bool named = !term.column.empty();
            if (named ? SearchPlugin::CompareNoCase(term.column, cell.column) != 0 : cell.column == "Pins")
                continue;
            const std::vector<std::string> values =
                cell.isList ? SearchPlugin::CMultiValueParser::ToStringVector(cell.text)
                            : std::vector<std::string>{cell.text};
            for (const std::string& value : values)
                if (ReferenceHolds(term, value, named)) return true;
        }
        return false;
    });
}

// Rows and then queries come from one generator with a fixed seed, so an added or removed draw
// shifts everything drawn after it.
TEST(QueryTest, AgreesWithAPlainReadingOfRandomQueriesOverGeneratedRows) {
    std::mt19937 random(20270104);
    std::vector<std::vector<SGenCell>> rows;
    for (int i = 0; i < 300; ++i) rows.push_back(MakeRow(random));
    std::size_t matched = 0, evaluated = 0;
    for (int q = 0; q < 600; ++q) {
        std::vector<std::vector<SGenTerm>> clauses;
        const std::string text = testing::RandomQuery(random, 3, clauses, &MakeTerm, &Write);
        SCOPED_TRACE(text);
        SQuery query;
        SQueryError error;
        ASSERT_TRUE(ParseQuery(text, query, error)) << error.message << " at " << error.at;
        const CTextMatcher matcher(query, SMatchOptions{false, true});
        for (const auto& row : rows) {
            std::vector<CTextMatcher::SCellText> cells;
            // The last field is false for Pins alone, the same exception that ReferenceMatches
            // makes for terms without a column; the two must change together.
            for (const SGenCell& cell : row)
                cells.push_back(
                    {cell.text, cell.isList, matcher.ColumnOf(cell.column), cell.column != "Pins"});
            const bool expected = ReferenceMatches(clauses, row);
            // `row` refers to an element of `rows`, so the pointer difference is its index and
            // names the failing row.
            ASSERT_EQ(matcher.Matches(cells), expected) << "row " << (&row - rows.data());
            matched += expected;
            ++evaluated;
        }
    }
    // The queries are neither all true nor all false.
    EXPECT_GT(matched, evaluated / 10);
    // 600 queries over 300 rows make 180000 answers, of which more than 18000 and fewer than
    // 162000 must be true; a matcher with one constant answer could otherwise nearly pass.
    EXPECT_LT(matched, evaluated * 9 / 10);
}

}  // namespace
}  // namespace ffsearch
