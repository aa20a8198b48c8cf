/*
 * Checks the table, CSV and JSON writers by feeding them small hand-made search results and
 * comparing their text byte for byte. Most tests build blocks with the helpers, pass them through
 * Write, which drives a writer from its first block to Finish, and compare the whole output. The
 * tests of streaming, failed streams and column needs drive the writer themselves, because they
 * look at its state between calls. The shared sample blocks are built anew on each call, so a test
 * may change its copy freely.
 */
#include "tools/ffsearch/OutputFormats.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ffsearch {
namespace {

// The flag false marks a single text, which JSON shows as a bare string; List sets it to true, and
// JSON then writes an array even for one value.
SCell Plain(const std::string& text) {
    return {{text}, false};
}
SCell List(std::vector<std::string> values) {
    return {std::move(values), true};
}

// SBlock is one data source's part of a search as a writer receives it.
struct SBlock {
    // A writer gets this before the rows, and with all columns its column list is empty, as the
    // columns are not known yet.
    SBlockStart start;
    std::vector<SResultRow> rows;
    // Carries the final columns and the row counts, which a writer learns only after the last row.
    SBlockEnd end;
};

// Fills both ends of a block with the same columns, as for a search whose columns are known
// beforehand. Tests of all columns clear start.columns and set allColumns afterwards. `scanned` is
// passed in because it also counts rows that did not match.
SBlock Block(const std::string& type, const std::string& name, std::vector<std::string> columns,
             std::vector<SResultRow> rows, std::size_t scanned) {
    SBlock block;
    block.start.type = type;
    block.start.name = name;
    block.start.columns = columns;
    block.end.columns = std::move(columns);
    block.end.scanned = scanned;
    // Must be read before the next line moves `rows` away, or the count would come from a
    // moved-from vector.
    block.end.matched = rows.size();
    block.rows = std::move(rows);
    return block;
}

// Two data sources with rows and one without: lists, a missing cell, text that needs quoting, and
// multi-byte text longer than a table cell.
std::vector<SBlock> Blocks() {
    SResultRow first;
    // Spelled in lower case on purpose: the block names the column "Part Number", so the cell is
    // found only if names are compared without regard to case.
    first.cells["part number"] = Plain("R1");
    first.cells["Value"] = Plain("10 kΩ");
    first.cells["Symbol"] = List({"D:res.1", "D:res.2"});
    first.hasPlaceInfo = true;
    first.placeInfo["DSName"] = "Resistors";
    first.placeInfo["DSType"] = "Parts";
    SResultRow second;
    second.cells["Part Number"] = Plain("R2, \"big\"");
    // An empty list is not a missing cell: JSON writes [] for this one and null for the absent
    // Value, while table and CSV show both as empty.
    second.cells["Symbol"] = List({});
    SResultRow op;
    op.cells["Symbol"] = List({"Analog:µA741.1"});
    op.cells["Description"] = Plain("Operational amplifier\twith offset null, ±15 V supply");
    // The scanned counts 3, 4 and 1 add up to the 8 rows searched in the table's summary. The
    // block without rows gets no title there, yet counts as one of the 3 data sources.
    return {Block("Parts", "Resistors", {"Part Number", "Value", "Symbol"}, {first, second}, 3),
            Block("Parts", "ICs", {"Part Number"}, {}, 4),
            Block("Symbols", "Analog", {"Symbol", "Description"}, {op}, 1)};
}

// The columns of the three blocks in order of first appearance, each once: Symbol occurs in two
// blocks but has one place here.
const std::vector<std::string> kUnion = {"Part Number", "Value", "Symbol", "Description"};

std::string Write(EFormat format, const std::vector<SBlock>& blocks, const STableLayout& layout = {},
                  const std::vector<std::string>& csvColumns = kUnion) {
    std::ostringstream out;
    // The writer writes to `out`, so `out` is declared first and thus destroyed last.
    const auto writer = MakeResultWriter(format, out, layout, csvColumns);
    for (const SBlock& block : blocks) {
        writer->BeginBlock(block.start);
        for (const SResultRow& row : block.rows) writer->WriteRow(row);
        writer->EndBlock(block.end);
    }
    // Needed before the text is read: the table's summary line and the closing bracket of a JSON
    // array come after the last block.
    writer->Finish();
    return out.str();
}

TEST(OutputFormatsTest, TableAlignsByDisplayWidthAndCutsLongCells) {
    // Widths count terminal columns, not bytes: "10 kΩ" is 6 bytes but takes 5. The description's
    // tab shows as one blank, and the text is cut to 37 columns plus "...", which makes the
    // default 40. The second row ends after its first cell, as no blanks are written at a line's
    // end.
    EXPECT_EQ(Write(EFormat::Table, Blocks()),
              "Parts:Resistors: 2 of 3 rows\n"
              "Part Number  Value  Symbol\n"
              "-----------  -----  ----------------\n"
              "R1           10 kΩ  D:res.1, D:res.2\n"
              "R2, \"big\"\n"
              "\n"
              "Symbols:Analog: 1 of 1 rows\n"
              "Symbol          Description\n"
              "--------------  ----------------------------------------\n"
              "Analog:µA741.1  Operational amplifier with offset nul...\n"
              "\n"
              "3 rows found in 3 data sources (8 rows searched)\n");
    EXPECT_EQ(Write(EFormat::Table, {}), "0 rows found in 0 data sources (0 rows searched)\n");

    // Wide characters take two columns, combining marks none; control characters become visible.
    SResultRow wide, marked;
    // The name column is 15 wide, from the second row: 10 for the accented word, 1 for the
    // replacement character and 4 for "[31m". The three wide characters take 6, so 9 blanks of
    // padding and 2 between the columns follow them.
    wide.cells["Name"] = Plain("抵抗器");
    wide.cells["Value"] = Plain("1k");
    marked.cells["Name"] = Plain("Re\xCC\x81sistance\x1b[31m");
    marked.cells["Value"] = Plain("2k");
    // The data source's name ends in the control character U+009B, so the title line is covered as
    // well as the cells.
    EXPECT_EQ(Write(EFormat::Table, {Block("Parts", "JP\xC2\x9B", {"Name", "Value"}, {wide, marked}, 2)}),
              "Parts:JP\xEF\xBF\xBD: 2 of 2 rows\n"
              "Name             Value\n"
              "---------------  -----\n"
              "抵抗器           1k\n"
              "Re\xCC\x81sistance\xEF\xBF\xBD[31m  2k\n"
              "\n"
              "2 rows found in 1 data source (2 rows searched)\n");
}

TEST(OutputFormatsTest, TableFollowsWidthAndHeaderOptions) {
    const std::vector<SBlock> blocks = {Blocks()[2]};
    STableLayout narrow;
    // Both cells keep 9 columns and get "...", 12 in all. With `header` false the column names and
    // the rule go, but the title line stays.
    narrow.maxWidth = 12;
    narrow.header = false;
    EXPECT_EQ(Write(EFormat::Table, blocks, narrow),
              "Symbols:Analog: 1 of 1 rows\n"
              "Analog:µA...  Operation...\n"
              "\n"
              "1 row found in 1 data source (1 rows searched)\n");

    // On a terminal of 30 columns the widest column gives way until a line fits.
    STableLayout terminal;
    // Uncut by the terminal a line would take 14 + 2 + 40 = 56 columns. Only the wider description
    // shrinks, to 14, and 14 + 2 + 14 = 30 fits exactly.
    terminal.terminalWidth = 30;
    EXPECT_EQ(Write(EFormat::Table, blocks, terminal),
              "Symbols:Analog: 1 of 1 rows\n"
              "Symbol          Description\n"
              "--------------  --------------\n"
              "Analog:µA741.1  Operational...\n"
              "\n"
              "1 row found in 1 data source (1 rows searched)\n");
}

TEST(OutputFormatsTest, TableWithAllColumnsShowsThoseTheDataSourceFound) {
    SBlock block = Blocks()[0];
    block.start.allColumns = true;
    // With no columns at the start, the writer can take them only from the end of the block, whose
    // order (Symbol before Value) the expected table follows.
    block.start.columns.clear();
    block.end.columns = {"Part Number", "Symbol", "Value"};
    EXPECT_EQ(Write(EFormat::Table, {block}),
              "Parts:Resistors: 2 of 3 rows\n"
              "Part Number  Symbol            Value\n"
              "-----------  ----------------  -----\n"
              "R1           D:res.1, D:res.2  10 kΩ\n"
              "R2, \"big\"\n"
              "\n"
              "2 rows found in 1 data source (3 rows searched)\n");
}

// Beyond the sample the table is written as rows come, sized from the sample, its counts after it.
TEST(OutputFormatsTest, TableStreamsTheRowsAfterItsSample) {
    // One row more than the sample, 201 in all: the last row is the one that makes the writer stop
    // waiting.
    std::vector<SResultRow> rows(kTableSampleRows + 1);
    for (SResultRow& row : rows) row.cells["Name"] = Plain("ab");
    rows.back().cells["Name"] = Plain("abcdefgh");
    const SBlock block = Block("Parts", "P", {"Name"}, rows, rows.size());
    std::ostringstream out;
    STableLayout layout;
    // Without a header the name "Name" does not widen the column, so it is as wide as the sample's
    // "ab", 2. The last row's 8 letters are then cut to 2.
    layout.header = false;
    const auto writer = MakeResultWriter(EFormat::Table, out, layout, {});
    writer->BeginBlock(block.start);
    for (std::size_t i = 0; i < kTableSampleRows; ++i) writer->WriteRow(block.rows[i]);
    // The sample rows are held back until the column widths are settled.
    EXPECT_EQ(out.str(), "");
    writer->WriteRow(block.rows.back());
    // The title has no counts here, since the block's total is not known while rows are still
    // coming.
    std::string expected = "Parts:P\n";
    for (std::size_t i = 0; i < kTableSampleRows; ++i) expected += "ab\n";
    EXPECT_EQ(out.str(), expected + "ab\n");  // too narrow for "..."
    writer->EndBlock(block.end);
    // EndBlock adds the counts below the rows. Finish is not called, so no summary line follows.
    EXPECT_EQ(out.str(), expected + "ab\nParts:P: 201 of 201 rows\n");
}

// A write that failed ends the writing: the next row throws.
TEST(OutputFormatsTest, AFailedStreamEndsTheWriting) {
    for (const EFormat format : {EFormat::Table, EFormat::Csv, EFormat::Json, EFormat::JsonLines}) {
        SCOPED_TRACE(static_cast<int>(format));
        std::ostringstream out;
        const auto writer = MakeResultWriter(format, out, {}, kUnion);
        // An ostringstream does not throw by itself with its default exception mask, so the
        // exception has to come from the writer's own check.
        out.setstate(std::ios::badbit);
        const SBlock block = Blocks()[0];
        // The whole block is inside the check because the formats notice the failure at different
        // calls: the table holds these two rows as its sample and writes them no earlier than
        // EndBlock.
        EXPECT_THROW(
            {
                writer->BeginBlock(block.start);
                for (const SResultRow& row : block.rows) writer->WriteRow(row);
                writer->EndBlock(block.end);
            },
            std::runtime_error);
    }
}

TEST(OutputFormatsTest, CsvQuotesFieldsAndWritesTheGivenHeader) {
    // The part number is quoted for its comma and quotes, with each inner quote doubled. The tab
    // in the description stays as it is, unlike in a table. A block without rows leaves no line.
    EXPECT_EQ(Write(EFormat::Csv, Blocks()),
              "Data Source Type,Data Source,Part Number,Value,Symbol,Description\n"
              "Parts,Resistors,R1,10 kΩ,D:res.1; D:res.2,\n"
              "Parts,Resistors,\"R2, \"\"big\"\"\",,,\n"
              "Symbols,Analog,,,Analog:µA741.1,\"Operational amplifier\twith offset null, ±15 V supply\"\n");
    STableLayout noHeader;
    noHeader.header = false;
    // The columns passed in decide the fields, so the row's description, which is not among them,
    // is left out.
    EXPECT_EQ(Write(EFormat::Csv, {Blocks()[2]}, noHeader, {"Symbol"}), "Symbols,Analog,Analog:µA741.1\n");
    // The header line is written even when no data source was searched.
    EXPECT_EQ(Write(EFormat::Csv, {}, {}, {"Symbol"}), "Data Source Type,Data Source,Symbol\n");

    // On a terminal a field keeps its lines but shows its controls.
    SBlock controls = Blocks()[2];
    // The escape character and U+202E each turn into one U+FFFD, while the line feed stays and the
    // field is quoted around it.
    controls.rows[0].cells["Description"] = Plain("two\nlines \x1b[2J\xE2\x80\xAE");
    STableLayout terminal;
    terminal.toTerminal = true;
    EXPECT_EQ(Write(EFormat::Csv, {controls}, terminal, {"Description"}),
              "Data Source Type,Data Source,Description\n"
              "Symbols,Analog,\"two\nlines \xEF\xBF\xBD[2J\xEF\xBF\xBD\"\n");
}

TEST(OutputFormatsTest, RowsAreWrittenAsTheyComeExceptWhereTheColumnsAreNotYetKnown) {
    const SBlock block = Blocks()[2];
    // `streams` tells whether the row must be in the output straight after WriteRow. CSV changes
    // with allColumns, since its header has to come before the first row; JSON needs no header and
    // streams either way.
    const struct {
        EFormat format;
        bool allColumns;
        bool streams;
    } cases[] = {
        {EFormat::Csv, false, true},    {EFormat::Json, false, true},     {EFormat::JsonLines, false, true},
        {EFormat::Json, true, true},    {EFormat::JsonLines, true, true}, {EFormat::Csv, true, false},
        {EFormat::Table, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format) * 10 + c.allColumns);
        std::ostringstream out;
        const auto writer = MakeResultWriter(c.format, out, {}, block.start.columns);
        SBlockStart start = block.start;
        start.allColumns = c.allColumns;
        if (c.allColumns) start.columns.clear();
        writer->BeginBlock(start);
        writer->WriteRow(block.rows[0]);
        // Looked at before EndBlock, so a row that is merely held back is told apart from one that
        // was written.
        EXPECT_EQ(out.str().find("Analog:µA741.1") != std::string::npos, c.streams);
        writer->EndBlock(block.end);
        writer->Finish();
        EXPECT_NE(out.str().find("Analog:µA741.1"), std::string::npos);
    }

    // With all columns, CSV names in its header the columns that the data sources found.
    std::vector<SBlock> all = Blocks();
    for (SBlock& each : all) {
        each.start.allColumns = true;
        each.start.columns.clear();
    }
    // No columns are passed in, so the header can come only from the ends of the blocks. It equals
    // kUnion, and the rows match those of a search with known columns.
    EXPECT_EQ(Write(EFormat::Csv, all, {}, {}),
              "Data Source Type,Data Source,Part Number,Value,Symbol,Description\n"
              "Parts,Resistors,R1,10 kΩ,D:res.1; D:res.2,\n"
              "Parts,Resistors,\"R2, \"\"big\"\"\",,,\n"
              "Symbols,Analog,,,Analog:µA741.1,\"Operational amplifier\twith offset null, ±15 V supply\"\n");
}

// With all columns the rows wait for the header outside memory; they come back whole and in order.
TEST(OutputFormatsTest, CsvWithAllColumnsGivesBackEveryHeldRowWhole) {
    // Longer than a 16-bit length can express (65535), so a held row whose size were stored that
    // way would come back cut.
    const std::string longText(70000, 'x');
    // `none` has no cells at all and must still give a line with two empty fields, not vanish.
    SResultRow big, none, late;
    big.cells["Description"] = Plain(longText);
    late.cells["Late"] = List({"a", "b"});
    std::vector<SResultRow> rows = {big, none};
    for (int i = 0; i < 1000; ++i) rows.push_back(late);
    SBlock block = Block("Symbols", "Gen", {}, rows, rows.size());
    block.start.allColumns = true;
    // Block was given no columns, so the ones found are set here by hand, as the header depends on
    // them.
    block.end.columns = {"Description", "Late"};
    std::string expected =
        "Data Source Type,Data Source,Description,Late\nSymbols,Gen," + longText + ",\nSymbols,Gen,,\n";
    for (int i = 0; i < 1000; ++i) expected += "Symbols,Gen,,a; b\n";
    EXPECT_EQ(Write(EFormat::Csv, {block}, {}, {}), expected);
}

// A row is decoded only in the columns that its writer may show: the block's own, in CSV every
// column of the header (a row of one data source shows its cells in another's columns), and all
// of them with all columns. Only JSON shows the place information.
TEST(OutputFormatsTest, WritersNameTheCellsTheyShow) {
    const SBlockStart resistors = Blocks()[0].start;  // Part Number, Value, Symbol
    for (const EFormat format : {EFormat::Table, EFormat::Csv, EFormat::Json, EFormat::JsonLines}) {
        SCOPED_TRACE(static_cast<int>(format));
        std::ostringstream out;
        const auto writer = MakeResultWriter(format, out, {}, kUnion);
        writer->BeginBlock(resistors);
        // Asked in another case than the block's "Value": the answer must ignore case, or such a
        // cell would not be decoded and would be missing from the output.
        EXPECT_TRUE(writer->NeedsColumn("VALUE"));
        EXPECT_EQ(writer->NeedsColumn("Description"), format == EFormat::Csv);
        EXPECT_FALSE(writer->NeedsColumn("Manufacturer"));
        EXPECT_EQ(writer->NeedsPlaceInfo(), format == EFormat::Json || format == EFormat::JsonLines);
        SBlockStart all = resistors;
        all.allColumns = true;
        all.columns.clear();
        // A second BeginBlock replaces the first block's columns, so the same question about
        // "Manufacturer" now gets the opposite answer.
        writer->BeginBlock(all);
        EXPECT_TRUE(writer->NeedsColumn("Manufacturer"));
    }
}

// With known columns the keys use the block's spelling and order, so "part number" comes out as
// "Part Number" and an absent cell as null.
TEST(OutputFormatsTest, JsonHasOneObjectPerRow) {
    const std::string first =
        "{\"type\": \"Parts\", \"dataSource\": \"Resistors\", \"cells\": {\"Part Number\": \"R1\", "
        "\"Value\": \"10 kΩ\", \"Symbol\": [\"D:res.1\", \"D:res.2\"]}, "
        "\"placeInfo\": {\"DSName\": \"Resistors\", \"DSType\": \"Parts\"}}";
    const std::string second =
        "{\"type\": \"Parts\", \"dataSource\": \"Resistors\", \"cells\": {\"Part Number\": "
        "\"R2, \\\"big\\\"\", \"Value\": null, \"Symbol\": []}, \"placeInfo\": null}";
    const std::string third =
        "{\"type\": \"Symbols\", \"dataSource\": \"Analog\", \"cells\": {\"Symbol\": [\"Analog:µA741.1\"], "
        "\"Description\": \"Operational amplifier\\twith offset null, ±15 V supply\"}, \"placeInfo\": null}";
    // The comma stands between objects and not after the last; with no rows the array closes on
    // the same line as "[]".
    EXPECT_EQ(Write(EFormat::Json, Blocks()), "[\n  " + first + ",\n  " + second + ",\n  " + third + "\n]\n");
    EXPECT_EQ(Write(EFormat::JsonLines, Blocks()), first + "\n" + second + "\n" + third + "\n");
    EXPECT_EQ(Write(EFormat::Json, {}), "[]\n");
    EXPECT_EQ(Write(EFormat::JsonLines, {}), "");

    // With all columns an object holds the cells that its row has.
    SBlock all = Blocks()[0];
    all.start.allColumns = true;
    all.start.columns.clear();
    // Here the keys keep the row's own spelling, "part number", and come sorted without regard to
    // case. The second row's missing Value is left out rather than written as null.
    EXPECT_EQ(Write(EFormat::JsonLines, {all}),
              "{\"type\": \"Parts\", \"dataSource\": \"Resistors\", \"cells\": {\"part number\": \"R1\", "
              "\"Symbol\": [\"D:res.1\", \"D:res.2\"], \"Value\": \"10 kΩ\"}, \"placeInfo\": {\"DSName\": "
              "\"Resistors\", \"DSType\": \"Parts\"}}\n"
              "{\"type\": \"Parts\", \"dataSource\": \"Resistors\", \"cells\": {\"Part Number\": \"R2, "
              "\\\"big\\\"\", \"Symbol\": []}, \"placeInfo\": null}\n");
}

TEST(OutputFormatsTest, JsonStringsAreAlwaysValid) {
    // Each byte that is not part of valid UTF-8 gives one U+FFFD: two for a cut or overlong
    // sequence, three for an encoded surrogate. The text with a zero byte is built with its
    // length, 8, as it would otherwise end at "nul". The last text is split into pieces because
    // the "a" of "alm" would be read as another digit of the hex escape before it.
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"", "\"\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nnext\r\t", "\"line\\nnext\\r\\t\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("nul\0byte", 8), "\"nul\\u0000byte\""},
        {"µΩ€\xF0\x9F\x98\x80", "\"µΩ€\xF0\x9F\x98\x80\""},
        {"c1\xC2\x9B\xC2\x85", "\"c1\\u009b\\u0085\""},
        {"bad\xff", "\"bad\\ufffd\""},
        {"cut\xE2\x82", "\"cut\\ufffd\\ufffd\""},
        {"overlong\xC0\xAF", "\"overlong\\ufffd\\ufffd\""},
        {"surrogate\xED\xA0\x80", "\"surrogate\\ufffd\\ufffd\\ufffd\""},
        {"rlo\xE2\x80\xAE"
         "lri\xE2\x81\xA6"
         "alm\xD8\x9C",
         "\"rlo\\u202elri\\u2066alm\\u061c\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonString(c.text), c.json);
    }
}

}  // namespace
}  // namespace ffsearch
