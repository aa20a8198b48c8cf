#include "tools/ffsearch/Options.h"

#include <gtest/gtest.h>

namespace ffsearch {
namespace {

TEST(OptionsTest, ReadsCommandOptionsAndWordsInAnyOrder) {
    SOptions options;
    std::string error;
    ASSERT_TRUE(ParseOptions(
        {"search", "10k", "--library", "lib.clb", "--format=json", "--ds", "Parts:Resistors", "--map",
         "Value=Wert", "--columns", " Part Number , Value,,value", "--timings", "--", "--x"},
        options, error))
        << error;
    EXPECT_EQ(options.command, ECommand::Search);
    EXPECT_EQ(options.library, "lib.clb");
    EXPECT_EQ(options.format, EFormat::Json);
    EXPECT_EQ(options.dataSources, std::vector<std::string>({"Parts:Resistors"}));
    EXPECT_EQ(options.columnNames.at("Value"), "Wert");
    EXPECT_EQ(options.columns, std::vector<std::string>({"Part Number", "Value"}));
    EXPECT_TRUE(options.timings);
    EXPECT_TRUE(options.progress);
    EXPECT_EQ(options.words, std::vector<std::string>({"10k", "--x"}));
    EXPECT_EQ(options.scheme, "(Default)");
    EXPECT_EQ(options.table, "SymbolNames");

    ASSERT_TRUE(ParseOptions({"show", "--library", "lib.clb", "ICs", "--ds", "Analog"}, options, error));
    EXPECT_EQ(options.dataSources, std::vector<std::string>({"Analog", "ICs"}));
}

TEST(OptionsTest, RejectsWrongCommandLines) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "no command given"},
        {{"--library", "l"}, "no command given"},
        {{"serch", "--library", "l"}, "unknown command 'serch'"},
        {{"list"}, "option --library FILE is required"},
        {{"list", "--library"}, "option --library needs a value"},
        {{"list", "--library="}, "option --library needs a non-empty value"},
        {{"list", "--library", "l", "extra"}, "command list takes no arguments"},
        {{"show", "--library", "l"}, "command show needs a data source"},
        {{"search", "--library", "l", "--format", "xml"}, "unknown format 'xml' (table, csv or json)"},
        {{"search", "--library", "l", "--map", "Value"}, "option --map needs PROPERTY=COLUMN, not 'Value'"},
        {{"search", "--library", "l", "--map", "=Wert"}, "option --map needs PROPERTY=COLUMN, not '=Wert'"},
        {{"search", "--library", "l", "--columns", " , "}, "option --columns needs at least one column name"},
        {{"search", "--library", "l", "--columns", "A", "--all-columns"},
         "options --columns and --all-columns exclude each other"},
        {{"search", "--library", "l", "--timings=yes"}, "option --timings takes no value"},
        {{"search", "--library", "l", "--help=yes"}, "option --help takes no value"},
        {{"search", "--library", "l", "-x"}, "unknown option '-x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        SOptions options;
        std::string error;
        EXPECT_FALSE(ParseOptions(c.args, options, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(OptionsTest, HelpNeedsNoLibraryAndSearchDatabaseDefaultsBesideTheLibrary) {
    SOptions options;
    std::string error;
    EXPECT_TRUE(ParseOptions({"search", "--help", "--frobnicate"}, options, error));
    EXPECT_EQ(options.command, ECommand::Help);

    options.library = "/libs/demo/Demo.clb";
    EXPECT_EQ(SearchDatabasePath(options), "/libs/demo/search.db");
    options.library = "Demo.clb";
    EXPECT_EQ(SearchDatabasePath(options), "search.db");
    options.searchDatabase = "/elsewhere/s.db";
    EXPECT_EQ(SearchDatabasePath(options), "/elsewhere/s.db");
}

}  // namespace
}  // namespace ffsearch
