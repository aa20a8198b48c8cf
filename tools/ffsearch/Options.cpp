#include "tools/ffsearch/Options.h"

#include <sstream>

#include <ffsearch/host/CaseInsensitive.h>

namespace ffsearch {
namespace {

// SplitList cuts "A,B,C" into its non-empty items, trimmed of blanks. An item that repeats an
// earlier one in any letter case is left out, as column names compare without letter case.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    SearchPlugin::CNameSet seen;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto first = item.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
        if (seen.insert(item).second) items.push_back(item);
    }
    return items;
}

bool ParseCommand(const std::string& word, ECommand& command) {
    static const std::map<std::string, ECommand> kCommands = {{"help", ECommand::Help},
                                                              {"list", ECommand::List},
                                                              {"show", ECommand::Show},
                                                              {"search", ECommand::Search},
                                                              {"check", ECommand::Check}};
    const auto it = kCommands.find(word);
    if (it == kCommands.end()) return false;
    command = it->second;
    return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, SOptions& options, std::string& error) {
    options = SOptions();
    bool haveCommand = false;
    bool optionsEnded = false;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!haveCommand) {
                if (!ParseCommand(arg, options.command)) {
                    error = "unknown command '" + arg + "'";
                    return false;
                }
                haveCommand = true;
            } else {
                positional.push_back(arg);
            }
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" and "--name value" are the same.
        std::string value;
        bool inlineValue = false;
        const auto equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            inlineValue = true;
        }
        const auto takeValue = [&](std::string& out) {
            if (inlineValue) {
                out = value;
            } else if (i + 1 < args.size()) {
                out = args[++i];
            } else {
                error = "option " + arg + " needs a value";
                return false;
            }
            if (out.empty()) {
                error = "option " + arg + " needs a non-empty value";
                return false;
            }
            return true;
        };
        const auto noValue = [&]() {
            if (!inlineValue) return true;
            error = "option " + arg + " takes no value";
            return false;
        };

        std::string text;
        if (arg == "-h" || arg == "--help") {
            if (!noValue()) return false;
            options.command = ECommand::Help;
            return true;
        } else if (arg == "--library") {
            if (!takeValue(options.library)) return false;
        } else if (arg == "--search-db") {
            if (!takeValue(options.searchDatabase)) return false;
        } else if (arg == "--table") {
            if (!takeValue(options.table)) return false;
        } else if (arg == "--scheme") {
            if (!takeValue(options.scheme)) return false;
        } else if (arg == "--config") {
            if (!takeValue(options.configurationFile)) return false;
        } else if (arg == "--map") {
            if (!takeValue(text)) return false;
            const auto at = text.find('=');
            if (at == 0 || at == std::string::npos || at + 1 == text.size()) {
                error = "option --map needs PROPERTY=COLUMN, not '" + text + "'";
                return false;
            }
            options.columnNames[text.substr(0, at)] = text.substr(at + 1);
        } else if (arg == "--ds") {
            if (!takeValue(text)) return false;
            options.dataSources.push_back(text);
        } else if (arg == "--format") {
            if (!takeValue(text)) return false;
            if (text == "table") {
                options.format = EFormat::Table;
            } else if (text == "csv") {
                options.format = EFormat::Csv;
            } else if (text == "json") {
                options.format = EFormat::Json;
            } else {
                error = "unknown format '" + text + "' (table, csv or json)";
                return false;
            }
        } else if (arg == "--columns") {
            if (!takeValue(text)) return false;
            options.columns = SplitList(text);
            if (options.columns.empty()) {
                error = "option --columns needs at least one column name";
                return false;
            }
        } else if (arg == "--all-columns") {
            if (!noValue()) return false;
            options.allColumns = true;
        } else if (arg == "--timings") {
            if (!noValue()) return false;
            options.timings = true;
        } else if (arg == "--no-progress") {
            if (!noValue()) return false;
            options.progress = false;
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }

    if (!haveCommand) {
        error = "no command given";
        return false;
    }
    if (options.command == ECommand::Help) return true;
    if (options.library.empty()) {
        error = "option --library FILE is required";
        return false;
    }
    if (!options.columns.empty() && options.allColumns) {
        error = "options --columns and --all-columns exclude each other";
        return false;
    }
    switch (options.command) {
        case ECommand::List:
        case ECommand::Check:
            if (!positional.empty()) {
                error = std::string("command ") + (options.command == ECommand::List ? "list" : "check") +
                        " takes no arguments";
                return false;
            }
            break;
        case ECommand::Show:
            options.dataSources.insert(options.dataSources.end(), positional.begin(), positional.end());
            if (options.dataSources.empty()) {
                error = "command show needs a data source";
                return false;
            }
            break;
        case ECommand::Search:
            options.words = positional;
            break;
        case ECommand::Help:
            break;
    }
    return true;
}

std::string SearchDatabasePath(const SOptions& options) {
    if (!options.searchDatabase.empty()) return options.searchDatabase;
    const auto slash = options.library.find_last_of('/');
    return slash == std::string::npos ? "search.db" : options.library.substr(0, slash + 1) + "search.db";
}

const char* UsageText() {
    return R"(usage: ffsearch COMMAND --library FILE [OPTION]... [ARGUMENT]...

Searches the data sources of a central library: its parts partitions (type Parts) and its
symbol partitions (type Symbols).

Commands:
  list                  list the data sources (or those that --ds names)
  show DATASOURCE...    show the configuration and the columns of data sources
  search [TEXT]...      search; a row matches when each word of TEXT occurs, ignoring letter
                        case, in one of its loaded columns (no TEXT: every row)
  check                 check the library and the files it names: the format and shape of
                        every database, the listed partitions' files, the symbol folders and
                        symbol files, the search database's table, part numbers that repeat,
                        symbols that parts name but the search database does not know, and
                        the entries of the --config file; prints each finding with its file
  help                  show this text

Options:
  --library FILE        the central library file (required)
  --search-db FILE      the search database with the table of symbol names
                        (default: search.db in the folder of the library file)
  --table NAME          the table of symbol names (default: SymbolNames)
  --scheme NAME         the search scheme (default: the library's default scheme)
  --config FILE         the XML data source configuration file (default: none, so the
                        built-in defaults apply)
  --map PROPERTY=COLUMN report the symbol property PROPERTY under COLUMN (repeatable)
  --ds DATASOURCE       search only this data source (repeatable; default: all)
  --format FORMAT       table (default), csv or json
  --columns A,B,...     the columns to show (default: the loaded columns)
  --all-columns         show every column that the search found
  --timings             print the time spent in each operation to standard error
  --no-progress         never print the progress line on standard error

A DATASOURCE is a name, or TYPE:NAME (for example Parts:Resistors) where two data sources share
a name. Exit status: 0 done, 1 the library, a file that an option names or a data source cannot
be used, 2 wrong command line. check gives 0 when it found no error, 1 when it found one, and 2
when it could not check. list, show and search warn on standard error of listed partitions whose
database is missing or unusable, a search database that cannot be read and configuration
entries that are not understood.
)";
}

}  // namespace ffsearch
