#include "tools/ffsearch/Options.h"

#include <gtest/gtest.h>

namespace ffsearch {
namespace {

TEST(OptionsTest, ReadsCommandOptionsAndTermsInAnyOrder) {
    SOptions options;
    std::string error;
    ASSERT_TRUE(
        ParseOptions({"search", "10k", "--library", "lib.clb", "--format=jsonl", "--ds", "Parts:Resistors",
                      "--map", "Value=Wert", "--columns", " Part Number , Value,,value", "--timings",
                      "--loaded", "--no-header", "--max-width", "60", "--", "--x", "-12V"},
                     options, error))
        << error;
    EXPECT_EQ(options.command, ECommand::Search);
    EXPECT_EQ(options.library, "lib.clb");
    EXPECT_EQ(options.format, EFormat::JsonLines);
    EXPECT_EQ(options.dataSources, std::vector<std::string>({"Parts:Resistors"}));
    EXPECT_EQ(options.columnNames.at("Value"), "Wert");
    EXPECT_EQ(options.columns, std::vector<std::string>({"Part Number", "Value"}));
    EXPECT_TRUE(options.timings);
    EXPECT_TRUE(options.progress);
    EXPECT_TRUE(options.loadedOnly);
    EXPECT_FALSE(options.header);
    EXPECT_EQ(options.maxWidth, 60u);
    // Arguments before "--" are the query; -e values and arguments after "--" literal terms.
    EXPECT_EQ(options.query, std::vector<std::string>({"10k"}));
    EXPECT_EQ(options.words, std::vector<std::string>({"--x", "-12V"}));
    EXPECT_EQ(options.scheme, "(Default)");
    EXPECT_EQ(options.table, "SymbolNames");

    ASSERT_TRUE(ParseOptions({"show", "--library", "lib.clb", "ICs", "--ds", "Analog"}, options, error));
    EXPECT_EQ(options.dataSources, std::vector<std::string>({"Analog", "ICs"}));

    // Short forms, grouped flags and values joined to their option.
    ASSERT_TRUE(ParseOptions({"search", "-l", "lib.clb", "-fcsv", "-wa", "-d", "ICs", "-e", "-5V", "-e", "--",
                              "-c", "c.xml", "gate"},
                             options, error))
        << error;
    EXPECT_EQ(options.library, "lib.clb");
    EXPECT_EQ(options.format, EFormat::Csv);
    EXPECT_TRUE(options.wholeWords);
    EXPECT_TRUE(options.allColumns);
    EXPECT_EQ(options.dataSources, std::vector<std::string>({"ICs"}));
    EXPECT_EQ(options.configurationFile, "c.xml");
    EXPECT_EQ(options.words, std::vector<std::string>({"-5V", "--"}));
    EXPECT_EQ(options.query, std::vector<std::string>({"gate"}));

    ASSERT_TRUE(ParseOptions(
        {"search", "-l", "lib.clb", "--sort", "-Value", "-m3", "--limit=10", "-t", "SYMBOLS", "--show-match"},
        options, error))
        << error;
    EXPECT_EQ(options.sort, "-Value");
    EXPECT_EQ(options.maxCount, 3u);
    EXPECT_EQ(options.limit, 10u);
    EXPECT_EQ(options.type, "Symbols");
    EXPECT_TRUE(options.showMatch);

    ASSERT_TRUE(ParseOptions({"search", "-l", "lib.clb", "-o", "Value"}, options, error));
    EXPECT_EQ(options.columns, std::vector<std::string>({"Value"}));
}

TEST(OptionsTest, HelpAndVersionNeedNoLibrary) {
    const struct {
        std::vector<std::string> args;
        ECommand command;
        ECommand topic;
    } cases[] = {
        {{"help"}, ECommand::Help, ECommand::Help},
        {{"--help"}, ECommand::Help, ECommand::Help},
        {{"help", "search"}, ECommand::Help, ECommand::Search},
        {{"search", "--help", "--frobnicate"}, ECommand::Help, ECommand::Search},
        {{"list", "-h"}, ECommand::Help, ECommand::List},
        {{"--version"}, ECommand::Version, ECommand::Help},
        {{"search", "-V"}, ECommand::Version, ECommand::Help},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        SOptions options;
        std::string error;
        ASSERT_TRUE(ParseOptions(c.args, options, error)) << error;
        EXPECT_EQ(options.command, c.command);
        EXPECT_EQ(options.helpTopic, c.topic);
    }
}

TEST(OptionsTest, RejectsWrongCommandLines) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "no command given"},
        {{"--library", "l"}, "no command given"},
        {{"serch", "--library", "l"}, "unknown command 'serch'"},
        {{"help", "serch"}, "help takes one command name, not 'serch'"},
        {{"list"}, "option --library FILE is required"},
        {{"list", "--library"}, "option --library needs a value"},
        {{"list", "-l"}, "option -l needs a value"},
        {{"list", "--library="}, "option --library needs a non-empty value"},
        {{"list", "--library", "l", "extra"}, "command list takes no arguments"},
        {{"show", "--library", "l"}, "command show needs a data source"},
        {{"search", "--library", "l", "--format", "xml"}, "unknown format 'xml' (table, csv, json or jsonl)"},
        {{"search", "--library", "l", "--map", "Value"}, "option --map needs PROPERTY=COLUMN, not 'Value'"},
        {{"search", "--library", "l", "--map", "=Wert"}, "option --map needs PROPERTY=COLUMN, not '=Wert'"},
        {{"search", "--library", "l", "--columns", " , "}, "option --columns needs at least one column name"},
        {{"search", "--library", "l", "--columns", "A", "--all-columns"},
         "options --columns and --all-columns exclude each other"},
        {{"search", "--library", "l", "--timings=yes"}, "option --timings takes no value"},
        {{"search", "--library", "l", "--help=yes"}, "option --help takes no value"},
        {{"search", "--library", "l", "--max-width", "3"},
         "option --max-width needs a number of at least 4, not '3'"},
        {{"search", "--library", "l", "--max-width", "99999999999"},
         "option --max-width needs a number of at least 4, not '99999999999'"},
        {{"search", "--library", "l", "--max-width", "-5"},
         "option --max-width needs a number of at least 4, not '-5'"},
        {{"search", "--library", "l", "-m", "0"}, "option -m needs a number of at least 1, not '0'"},
        {{"search", "--library", "l", "--limit", "1e3"},
         "option --limit needs a number of at least 1, not '1e3'"},
        {{"search", "--library", "l", "--sort", "-"}, "option --sort needs a column name after '-'"},
        {{"search", "--library", "l", "--type", "cells"}, "unknown type 'cells' (parts or symbols)"},
        {{"search", "--library", "l", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"search", "--library", "l", "-12V"},
         "unknown option '-1' (a search term that begins with '-' goes after -e or --)"},
        {{"search", "-wx", "--library", "l"}, "unknown option '-x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        SOptions options;
        std::string error;
        EXPECT_FALSE(ParseOptions(c.args, options, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(OptionsTest, SearchDatabaseDefaultsBesideTheLibrary) {
    SOptions options;
    options.library = "/libs/demo/Demo.clb";
    EXPECT_EQ(SearchDatabasePath(options), "/libs/demo/search.db");
    options.library = "Demo.clb";
    EXPECT_EQ(SearchDatabasePath(options), "search.db");
    options.searchDatabase = "/elsewhere/s.db";
    EXPECT_EQ(SearchDatabasePath(options), "/elsewhere/s.db");
}

}  // namespace
}  // namespace ffsearch
