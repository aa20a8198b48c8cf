/*
 * Checks the command line of ffsearch: what ParseOptions stores or refuses, where the search
 * database is looked for, and which table width is chosen. The OptionDefsTest cases treat the
 * tables from CommandDefs, OptionDefs and FormatDefs as the reference and compare the help, the
 * man page, the shell completion and the parser with them. One of those tests goes from the
 * definitions to the texts and another from the texts back to the definitions, so an option that
 * is missing and one left over both fail. Small helpers extract option names from the texts and
 * supply values that parse. Paths and the release date come in as FFS_ macros, which the build
 * must define.
 */
#include "tools/ffsearch/Options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>

#include "testsupport/TempDir.h"
#include "tools/ffsearch/App.h"
#include "tools/ffsearch/BashCompletion.h"
#include "tools/ffsearch/HelpText.h"
#include "tools/ffsearch/OptionDefs.h"

namespace ffsearch {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The same SOptions goes through every call in this test, so the later expectations also check
// that a parse starts afresh: values of an earlier command line must not remain in the lists.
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
    // The list was given as " Part Number , Value,,value". Blanks around a name go, the empty
    // entry is dropped, and "value" counts as a repeat of "Value" because letter case is ignored;
    // the first spelling stays.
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
    // For show, plain arguments name data sources too. "ICs" stands before "--ds Analog" on the
    // line but comes after it in the result: values of the option go first, plain arguments
    // follow.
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
    // The "--" right after -e is that option's value and does not end the options, which is why
    // "-c c.xml" behind it is still read as an option and "gate" as the query.
    EXPECT_EQ(options.words, std::vector<std::string>({"-5V", "--"}));
    EXPECT_EQ(options.query, std::vector<std::string>({"gate"}));

    ASSERT_TRUE(ParseOptions(
        {"search", "-l", "lib.clb", "--sort", "-Value", "-m3", "--limit=10", "-t", "SYMBOLS", "--show-match"},
        options, error))
        << error;
    // A value may begin with '-': the argument after --sort is taken as it stands, and the sign is
    // kept in the string to ask for descending order.
    EXPECT_EQ(options.sort, "-Value");
    EXPECT_EQ(options.maxCount, 3u);
    EXPECT_EQ(options.limit, 10u);
    // The type was typed as "SYMBOLS"; it is matched without regard to case and stored in the one
    // spelling "Symbols".
    EXPECT_EQ(options.type, "Symbols");
    EXPECT_TRUE(options.showMatch);

    // The empty term is a term as a plain argument and after -e alike.
    ASSERT_TRUE(ParseOptions({"search", "-l", "lib.clb", "-e", "", "--term=", ""}, options, error)) << error;
    // Two of the three empty strings belong to an option, one as a separate argument and one after
    // "--term=", and become literal terms. The third is a plain argument and lands in the query.
    EXPECT_EQ(options.words, std::vector<std::string>({"", ""}));
    EXPECT_EQ(options.query, std::vector<std::string>({""}));

    ASSERT_TRUE(ParseOptions({"search", "-l", "lib.clb", "-o", "Value"}, options, error));
    EXPECT_EQ(options.columns, std::vector<std::string>({"Value"}));
}

// Asking for help or the version wins over the checks of the rest of the line: no case gives a
// library, and "search --help --frobnicate" succeeds although that last option does not exist.
TEST(OptionsTest, HelpAndVersionNeedNoLibrary) {
    const struct {
        std::vector<std::string> args;
        ECommand command;
        // Without a value the overview is wanted. "help --help" differs from "--help": the first
        // explains the help command itself, the second has no topic.
        std::optional<ECommand> topic;
    } cases[] = {
        {{"help"}, ECommand::Help, std::nullopt},
        {{"--help"}, ECommand::Help, std::nullopt},
        {{"help", "search"}, ECommand::Help, ECommand::Search},
        {{"help", "help"}, ECommand::Help, ECommand::Help},
        {{"help", "--help"}, ECommand::Help, ECommand::Help},
        {{"search", "--help", "--frobnicate"}, ECommand::Help, ECommand::Search},
        {{"list", "-h"}, ECommand::Help, ECommand::List},
        {{"--version"}, ECommand::Version, std::nullopt},
        {{"search", "-V"}, ECommand::Version, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        SOptions options;
        std::string error;
        // ASSERT leaves the whole test at the first case that fails to parse, so the cases after
        // it do not run; the trace above names the arguments of the failing one.
        ASSERT_TRUE(ParseOptions(c.args, options, error)) << error;
        EXPECT_EQ(options.command, c.command);
        EXPECT_EQ(options.helpTopic, c.topic);
    }
}

TEST(OptionsTest, RejectsWrongCommandLines) {
    const struct {
        std::vector<std::string> args;
        // The full message is compared, so a change of wording in the parser has to be made here
        // as well. Messages repeat the option as it was typed: "-l" and "--library" give different
        // texts for the same mistake.
        const char* error;
    } cases[] = {
        {{}, "no command given"},
        {{"--library", "l"}, "no command given"},
        {{"serch", "--library", "l"}, "unknown command 'serch'"},
        {{"help", "serch"}, "unknown command 'serch'"},
        {{"help", "list", "search"}, "help takes one command name; 'search' is one too many"},
        {{"list"}, "option --library LIBRARY is required"},
        {{"list", "--library"}, "option --library needs a value"},
        {{"list", "-l"}, "option -l needs a value"},
        {{"list", "--library="}, "option --library needs a non-empty value"},
        {{"list", "--library", "l", "extra"}, "command list takes no arguments, not 'extra'"},
        {{"search", "--library", "l", "--ds", ""}, "option --ds needs a non-empty value"},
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
         "option --max-width needs a number from 4 to 999999, not '3'"},
        {{"search", "--library", "l", "--max-width", "1000000"},
         "option --max-width needs a number from 4 to 999999, not '1000000'"},
        {{"search", "--library", "l", "--max-width", "99999999999"},
         "option --max-width needs a number from 4 to 999999, not '99999999999'"},
        {{"search", "--library", "l", "--max-width", "-5"},
         "option --max-width needs a number from 4 to 999999, not '-5'"},
        {{"search", "--library", "l", "-m", "0"}, "option -m needs a number of at least 1, not '0'"},
        {{"search", "--library", "l", "--limit", "1e3"},
         "option --limit needs a number of at least 1, not '1e3'"},
        {{"search", "--library", "l", "--sort", "-"}, "option --sort needs a column name after '-'"},
        {{"search", "--library", "l", "--type", "cells"}, "unknown type 'cells' (parts or symbols)"},
        {{"search", "--library", "l", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"search", "--library", "l", "-12V"},
         "unknown option '-12V'; a search term that begins with '-' goes after -e or -- (-e -12V)"},
        {{"-5V", "search", "--library", "l"},
         "unknown option '-5V'; a search term that begins with '-' goes after -e or -- (-e -5V)"},
        {{"list", "--library", "l", "-5V"}, "unknown option '-5V'"},
        {{"search", "-wx", "--library", "l"}, "unknown option '-x' in '-wx'"},
        {{"list", "--library", "l", "--word"}, "option --word does not apply to list"},
        {{"-a", "check", "--library", "l"}, "option -a does not apply to check"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        SOptions options;
        std::string error;
        // The number cases sit at the edges: 3 and 1000000 are just outside 4 to 999999, and
        // 99999999999 does not fit in 32 bits. The hint about -e appears for "-12V" with search,
        // which takes terms, but not for "-5V" with list. It also appears when "-5V" precedes the
        // word search, so the command must be known before the message is made.
        EXPECT_FALSE(ParseOptions(c.args, options, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(OptionsTest, SearchDatabaseDefaultsBesideTheLibrary) {
    SOptions options;
    options.library = "/libs/demo/Demo.clb";
    EXPECT_EQ(SearchDatabasePath(options), "/libs/demo/search.db");
    options.library = "Demo.clb";
    // A library name without a folder gives a bare "search.db", with no "./" or "/" in front.
    EXPECT_EQ(SearchDatabasePath(options), "search.db");
    options.searchDatabase = "/elsewhere/s.db";
    EXPECT_EQ(SearchDatabasePath(options), "/elsewhere/s.db");
}

// MentionedOptions gives the long options ("--name" as "name") that `text` mentions, leaving out
// those of cmake, which the README also shows.
std::set<std::string> MentionedOptions(const std::string& text) {
    std::set<std::string> names;
    // The character before "--" must not be a dash, letter or digit, so "a--b" and "---x" do not
    // count. The name must end in a letter, which leaves out "=" or punctuation behind it:
    // "--max-width=60" yields "max-width".
    static const std::regex kOption("(^|[^-A-Za-z0-9])--([a-z][a-z-]*[a-z])");
    for (std::sregex_iterator it(text.begin(), text.end(), kOption), end; it != end; ++it) {
        const auto at = static_cast<std::size_t>(it->position(2));
        // position(2) is where the name starts, counted from the start of the text. In "cmake
        // --build" that is 8, and the 8 characters before it are "cmake --". The test for at least
        // 8 keeps the subtraction from wrapping. Only an option directly after "cmake " is
        // skipped; one further along such a line is still collected.
        if (at >= 8 && text.compare(at - 8, 8, "cmake --") == 0) continue;
        names.insert((*it)[2]);
    }
    return names;
}

// CompletedOptions gives the options that the completion offers after `command`.
std::set<std::string> CompletedOptions(const std::string& script, const std::string& command) {
    // This relies on the exact layout of the script: eight blanks, the command, then `) echo "`
    // with the options up to the next quote. A change of indentation in the generator makes the
    // search fail and the result empty.
    const std::string start = "        " + command + ") echo \"";
    const auto from = script.find(start);
    if (from == std::string::npos) return {};
    const auto begin = from + start.size();
    std::set<std::string> names;
    std::istringstream words(script.substr(begin, script.find('"', begin) - begin));
    // Dropping two characters removes the "--". A word shorter than that would make substr throw.
    for (std::string word; words >> word;) names.insert(word.substr(2));
    return names;
}

// SampleValue gives a value that `option` accepts.
std::string SampleValue(const SOptionDef& option) {
    // The value "10" fits both the width, which starts at 4, and the counts, which start at 1. An
    // option that accepts only certain values needs its own case here, or the agreement test below
    // fails when it parses "x".
    const std::string name = option.longName;
    if (option.valueKind == EValueKind::Format) return "csv";
    if (name == "max-width" || name == "max-count" || name == "limit" || name == "jobs" || name == "index-limit")
        return "10";
    if (name == "map") return "A=B";
    if (name == "type") return "parts";
    return "x";
}

TEST(OptionDefsTest, ParsingHelpManPageAndCompletionAgreeWithTheDefinitions) {
    // The date must be the one the build used for its man page, because the two pages are compared
    // as whole texts at the end of this test.
    const std::string man = ManPage(FFS_RELEASE_DATE);
    const std::string completion = BashCompletion();
    for (const SCommandDef& command : CommandDefs()) {
        SCOPED_TRACE(command.name);
        const std::string help = HelpText(command.command);
        std::set<std::string> taken;
        for (const SOptionDef& option : OptionDefs()) {
            SCOPED_TRACE(option.longName);
            const std::string name = std::string("--") + option.longName;
            if (!TakesOptions(command, option.group)) {
                // The blank after the name keeps a longer option that merely begins with the same
                // letters from counting as a match.
                EXPECT_EQ(help.find(name + " "), std::string::npos)
                    << "the help lists an option the command does not take";
                // and the parser refuses it.
                SOptions options;
                std::string error;
                // The sample value is passed even if the option is a flag. The parser must
                // therefore complain that the option does not apply before it objects to a surplus
                // argument.
                if (command.readsLibrary) {
                    EXPECT_FALSE(
                        ParseOptions({command.name, "-l", "lib.clb", name, SampleValue(option)}, options, error));
                    EXPECT_THAT(error, HasSubstr("does not apply to"));
                }
                continue;
            }
            taken.insert(option.longName);
            // Rebuilds the start of the help line: "  -l, --library LIBRARY" with a short name,
            // six blanks in place of "  -l, " without one, so that the long names line up. The
            // line must begin after a newline and be followed by a blank or a newline, so that a
            // prefix is not enough.
            std::string line =
                option.shortName != 0 ? std::string("  -") + option.shortName + ", " : "      ";
            line += name + (option.valueName != nullptr ? std::string(" ") + option.valueName : "");
            EXPECT_TRUE(help.find("\n" + line + " ") != std::string::npos ||
                        help.find("\n" + line + "\n") != std::string::npos)
                << "not in the help: " << line;
            // Options without an apply function are checked in the texts only, not by parsing
            // them.
            if (!command.readsLibrary || option.apply == nullptr) continue;

            // Each name of the option parses, with a value it accepts.
            std::string value;
            if (option.valueName != nullptr) value = SampleValue(option);
            std::vector<std::string> names = {name};
            if (option.shortName != 0) names.push_back(std::string("-") + option.shortName);
            for (const std::string& written : names) {
                std::vector<std::string> args = {command.name, "-l", "lib.clb", written};
                if (!value.empty()) args.push_back(value);
                // show is refused without a data source, so one is added as a plain argument.
                if (command.command == ECommand::Show) args.push_back("Resistors");
                SOptions options;
                std::string error;
                EXPECT_TRUE(ParseOptions(args, options, error)) << written << ": " << error;
            }
        }
        // Comparing whole sets catches both an option the completion lacks and one it offers
        // wrongly.
        EXPECT_EQ(CompletedOptions(completion, command.name), taken) << "the completion offers other options";
        EXPECT_THAT(completion, HasSubstr(std::string(" ") + command.name))
            << "the completion lacks the command";
        EXPECT_NE(man.find(std::string(".TP\n\\fB") + command.name + "\\fR"), std::string::npos)
            << "the man page lacks the command";
    }
    for (const SOptionDef& option : OptionDefs()) {
        SCOPED_TRACE(option.longName);
        // In the man page source each hyphen is written as "\-". For max-width the tag becomes
        // `\fB\-\-max\-width\fR`, and a short name stands before it in bold of its own, followed
        // by a comma.
        std::string tag = "\\fB\\-\\-";
        for (const char* c = option.longName; *c != '\0'; ++c)
            tag += *c == '-' ? std::string("\\-") : std::string(1, *c);
        const std::string entry = ".TP\n" + std::string(option.shortName != 0 ? "\\fB\\-" : "") +
                                  (option.shortName != 0 ? std::string(1, option.shortName) + "\\fR, " : "") +
                                  tag + "\\fR";
        EXPECT_NE(man.find(entry), std::string::npos) << "the man page lacks " << entry;
    }
    for (const SFormatDef& format : FormatDefs()) {
        SOptions options;
        std::string error;
        ASSERT_TRUE(ParseOptions({"list", "-l", "l", "--format", format.name}, options, error)) << error;
        EXPECT_EQ(options.format, format.format);
        EXPECT_THAT(HelpText(ECommand::List), HasSubstr(format.name));
        // The pattern allows other names before this one and requires a blank or the closing quote
        // after it, so "json" is not satisfied by "jsonl".
        EXPECT_THAT(completion,
                    ::testing::ContainsRegex(std::string("formats=\"([a-z]+ )*") + format.name + "[ \"]"));
    }

    // What the build made is what the definitions make now.
    EXPECT_EQ(ffstest::ReadFile(FFS_MANPAGE_PATH), man);
    EXPECT_EQ(ffstest::ReadFile(FFS_BASH_COMPLETION_PATH), completion);
}

TEST(OptionDefsTest, EveryOptionThatATextNamesIsDefined) {
    std::set<std::string> defined;
    for (const SOptionDef& option : OptionDefs()) defined.insert(option.longName);
    std::string man = ManPage(FFS_RELEASE_DATE);
    // Undoes the escaped hyphens, since MentionedOptions looks for plain "--". Each pass removes
    // one backslash, so the loop ends.
    for (std::size_t at; (at = man.find("\\-")) != std::string::npos;) man.replace(at, 2, "-");
    // The README's lines on the reference host: from its heading to the next one.
    const std::string readme = ffstest::ReadFile(FFS_README_PATH);
    const auto from = readme.find("## The reference host");
    // Stops here if the heading is gone, because substr with npos as its start would throw. If no
    // further heading follows, the length is larger than what is left and substr runs to the end
    // of the README.
    ASSERT_NE(from, std::string::npos);
    std::vector<std::pair<std::string, std::string>> texts = {
        {"man page", man},
        {"completion", BashCompletion()},
        {"README", readme.substr(from, readme.find("\n## ", from + 1) - from)},
        {"overview", HelpText()}};
    for (const SCommandDef& command : CommandDefs())
        texts.emplace_back(command.name, HelpText(command.command));
    for (const auto& [what, text] : texts) {
        SCOPED_TRACE(what);
        for (const std::string& name : MentionedOptions(text))
            EXPECT_EQ(defined.count(name), 1u) << "--" << name;
    }
}

// The man page as groff reads it and the completion as shellcheck reads it: no warning from either,
// where the checker is installed.
TEST(OptionDefsTest, ManualPageAndCompletionPassTheirCheckers) {
    const struct {
        const char* checker;
        std::string command;
    } cases[] = {
        {"groff", std::string("groff -man -Tutf8 -ww -z ") + FFS_MANPAGE_PATH},
        {"shellcheck", std::string("shellcheck -s bash ") + FFS_BASH_COMPLETION_PATH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checker);
        // A checker that is not installed is passed over without a message, so a passing test does
        // not show that both have run.
        if (std::system((std::string("command -v ") + c.checker + " >/dev/null 2>&1").c_str()) != 0) continue;
        // Warnings go to standard error, while popen reads standard output only, so the two are
        // joined. With -z groff prints no formatted page, which leaves nothing but its messages to
        // read.
        FILE* pipe = ::popen((c.command + " 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string warnings;
        char buffer[4096];
        // Reads up to the end of the output before pclose, so that the checker is not cut off
        // while it still writes.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            warnings.append(buffer, got);
        EXPECT_EQ(::pclose(pipe), 0);
        EXPECT_EQ(warnings, "");
    }
}

// A usable number in the first value wins over the reported width, even if that is 0: "200" with 0
// gives 200. Unset, empty, zero, negative or partly numeric text falls back to the reported width,
// and so does one that is too large: "99999" is taken, "999999" is not.
TEST(OptionsTest, TablesFitColumnsWhenItIsSet) {
    const struct {
        const char* columns;
        std::size_t reported;
        std::size_t width;
    } cases[] = {
        {nullptr, 120, 120}, {"", 120, 120},   {"60", 120, 60},    {"200", 0, 200},      {"0", 120, 120},
        {"6x", 120, 120},    {"-5", 120, 120}, {"999999", 80, 80}, {"99999", 80, 99999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns != nullptr ? c.columns : "(unset)");
        EXPECT_EQ(TableWidth(c.columns, c.reported), c.width);
    }
}

}  // namespace
}  // namespace ffsearch
