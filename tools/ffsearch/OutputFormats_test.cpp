#include "tools/ffsearch/OutputFormats.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ffsearch {
namespace {

SCell Plain(const std::string& text) {
    return {{text}, false};
}
SCell List(std::vector<std::string> values) {
    return {std::move(values), true};
}

// Two data sources with rows and one without: lists, a missing cell, text that needs quoting, and
// multi-byte text longer than a table cell.
std::vector<SResultBlock> Blocks() {
    SResultBlock resistors;
    resistors.type = "Parts";
    resistors.name = "Resistors";
    resistors.columns = {"Part Number", "Value", "Symbol"};
    resistors.scanned = 3;
    SResultRow first;
    first.cells["part number"] = Plain("R1");
    first.cells["Value"] = Plain("10 kΩ");
    first.cells["Symbol"] = List({"D:res.1", "D:res.2"});
    first.hasPlaceInfo = true;
    first.placeInfo["DSName"] = "Resistors";
    first.placeInfo["DSType"] = "Parts";
    SResultRow second;
    second.cells["Part Number"] = Plain("R2, \"big\"");
    second.cells["Symbol"] = List({});
    resistors.rows = {first, second};

    SResultBlock empty;
    empty.type = "Parts";
    empty.name = "ICs";
    empty.columns = {"Part Number"};
    empty.scanned = 4;

    SResultBlock analog;
    analog.type = "Symbols";
    analog.name = "Analog";
    analog.columns = {"Symbol", "Description"};
    analog.scanned = 1;
    SResultRow op;
    op.cells["Symbol"] = List({"Analog:µA741.1"});
    op.cells["Description"] = Plain("Operational amplifier\twith offset null, ±15 V supply");
    analog.rows = {op};
    return {resistors, empty, analog};
}

TEST(OutputFormatsTest, TableAlignsByCharactersAndCutsLongCells) {
    std::ostringstream out;
    WriteTable(Blocks(), out);
    EXPECT_EQ(out.str(),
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

    std::ostringstream none;
    WriteTable({}, none);
    EXPECT_EQ(none.str(), "0 rows found in 0 data sources (0 rows searched)\n");
}

TEST(OutputFormatsTest, TableKeepsNamesWithLineBreaksOnTheirLine) {
    SResultBlock block;
    block.type = "Symbols";
    block.name = "Two\nLines";
    block.columns = {"Pin\tCount"};
    block.scanned = 1;
    SResultRow row;
    row.cells["Pin\tCount"] = Plain("2");
    block.rows = {row};
    std::ostringstream out;
    WriteTable({block}, out);
    EXPECT_EQ(out.str(),
              "Symbols:Two Lines: 1 of 1 rows\n"
              "Pin Count\n"
              "---------\n"
              "2\n"
              "\n"
              "1 row found in 1 data source (1 rows searched)\n");
}

TEST(OutputFormatsTest, CsvQuotesFieldsAndUnitesTheColumns) {
    std::ostringstream out;
    WriteCsv(Blocks(), out);
    EXPECT_EQ(out.str(),
              "Data Source Type,Data Source,Part Number,Value,Symbol,Description\n"
              "Parts,Resistors,R1,10 kΩ,D:res.1; D:res.2,\n"
              "Parts,Resistors,\"R2, \"\"big\"\"\",,,\n"
              "Symbols,Analog,,,Analog:µA741.1,\"Operational amplifier\twith offset null, ±15 V supply\"\n");
}

TEST(OutputFormatsTest, JsonHasOneObjectPerRow) {
    std::ostringstream out;
    WriteJson(Blocks(), out);
    EXPECT_EQ(
        out.str(),
        "[\n"
        "  {\"type\": \"Parts\", \"dataSource\": \"Resistors\", \"cells\": {\"Part Number\": \"R1\", "
        "\"Value\": \"10 kΩ\", \"Symbol\": [\"D:res.1\", \"D:res.2\"]}, "
        "\"placeInfo\": {\"DSName\": \"Resistors\", \"DSType\": \"Parts\"}},\n"
        "  {\"type\": \"Parts\", \"dataSource\": \"Resistors\", \"cells\": {\"Part Number\": "
        "\"R2, \\\"big\\\"\", \"Value\": null, \"Symbol\": []}, \"placeInfo\": null},\n"
        "  {\"type\": \"Symbols\", \"dataSource\": \"Analog\", \"cells\": {\"Symbol\": [\"Analog:µA741.1\"], "
        "\"Description\": \"Operational amplifier\\twith offset null, ±15 V supply\"}, \"placeInfo\": null}\n"
        "]\n");
}

TEST(OutputFormatsTest, JsonStringsAreAlwaysValid) {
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
        {"bad\xff", "\"bad\\ufffd\""},
        {"cut\xE2\x82", "\"cut\\ufffd\\ufffd\""},
        {"overlong\xC0\xAF", "\"overlong\\ufffd\\ufffd\""},
        {"surrogate\xED\xA0\x80", "\"surrogate\\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonString(c.text), c.json);
    }
}

}  // namespace
}  // namespace ffsearch
