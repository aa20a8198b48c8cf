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

// The options, each with its short form (0: none) and whether it takes a value.
enum class EOption {
    Help,
    Version,
    Library,
    SearchDb,
    Table,
    Scheme,
    Config,
    Map,
    Ds,
    Format,
    Columns,
    AllColumns,
    Loaded,
    Word,
    Term,
    NoHeader,
    MaxWidth,
    Timings,
    NoProgress,
    Schemes
};
struct SOptionSpec {
    EOption option;
    const char* name;
    char shortName;
    bool takesValue;
};
constexpr SOptionSpec kOptions[] = {
    {EOption::Help, "--help", 'h', false},
    {EOption::Version, "--version", 'V', false},
    {EOption::Library, "--library", 'l', true},
    {EOption::SearchDb, "--search-db", 0, true},
    {EOption::Table, "--table", 0, true},
    {EOption::Scheme, "--scheme", 0, true},
    {EOption::Config, "--config", 'c', true},
    {EOption::Map, "--map", 0, true},
    {EOption::Ds, "--ds", 'd', true},
    {EOption::Format, "--format", 'f', true},
    {EOption::Columns, "--columns", 'o', true},
    {EOption::AllColumns, "--all-columns", 'a', false},
    {EOption::Loaded, "--loaded", 0, false},
    {EOption::Word, "--word", 'w', false},
    {EOption::Term, "--term", 'e', true},
    {EOption::NoHeader, "--no-header", 0, false},
    {EOption::MaxWidth, "--max-width", 0, true},
    {EOption::Timings, "--timings", 0, false},
    {EOption::NoProgress, "--no-progress", 0, false},
    {EOption::Schemes, "--schemes", 0, false},
};

const SOptionSpec* FindLong(const std::string& name) {
    for (const SOptionSpec& spec : kOptions)
        if (name == spec.name) return &spec;
    return nullptr;
}

const SOptionSpec* FindShort(char name) {
    for (const SOptionSpec& spec : kOptions)
        if (spec.shortName != 0 && spec.shortName == name) return &spec;
    return nullptr;
}

// Apply stores one option. `shown` is the option as the user wrote it, for messages.
bool Apply(const SOptionSpec& spec, const std::string& shown, const std::string& value, SOptions& options,
           std::string& error) {
    if (spec.takesValue && value.empty()) {
        error = "option " + shown + " needs a non-empty value";
        return false;
    }
    switch (spec.option) {
        case EOption::Help:
        case EOption::Version:
            break;  // handled by the caller
        case EOption::Library:
            options.library = value;
            break;
        case EOption::SearchDb:
            options.searchDatabase = value;
            break;
        case EOption::Table:
            options.table = value;
            break;
        case EOption::Scheme:
            options.scheme = value;
            break;
        case EOption::Config:
            options.configurationFile = value;
            break;
        case EOption::Map: {
            const auto at = value.find('=');
            if (at == 0 || at == std::string::npos || at + 1 == value.size()) {
                error = "option --map needs PROPERTY=COLUMN, not '" + value + "'";
                return false;
            }
            options.columnNames[value.substr(0, at)] = value.substr(at + 1);
            break;
        }
        case EOption::Ds:
            options.dataSources.push_back(value);
            break;
        case EOption::Format: {
            static const std::map<std::string, EFormat> kFormats = {{"table", EFormat::Table},
                                                                    {"csv", EFormat::Csv},
                                                                    {"json", EFormat::Json},
                                                                    {"jsonl", EFormat::JsonLines}};
            const auto it = kFormats.find(value);
            if (it == kFormats.end()) {
                error = "unknown format '" + value + "' (table, csv, json or jsonl)";
                return false;
            }
            options.format = it->second;
            break;
        }
        case EOption::Columns:
            options.columns = SplitList(value);
            if (options.columns.empty()) {
                error = "option --columns needs at least one column name";
                return false;
            }
            break;
        case EOption::AllColumns:
            options.allColumns = true;
            break;
        case EOption::Loaded:
            options.loadedOnly = true;
            break;
        case EOption::Word:
            options.wholeWords = true;
            break;
        case EOption::Term:
            options.words.push_back(value);
            break;
        case EOption::NoHeader:
            options.header = false;
            break;
        case EOption::MaxWidth: {
            const bool digits =
                value.size() <= 6 && value.find_first_not_of("0123456789") == std::string::npos;
            const unsigned long width = digits ? std::stoul(value) : 0;
            if (width < 4) {
                error = "option --max-width needs a number of at least 4, not '" + value + "'";
                return false;
            }
            options.maxWidth = width;
            break;
        }
        case EOption::Timings:
            options.timings = true;
            break;
        case EOption::NoProgress:
            options.progress = false;
            break;
        case EOption::Schemes:
            options.schemes = true;
            break;
    }
    return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, SOptions& options, std::string& error) {
    options = SOptions();
    bool haveCommand = false;
    bool optionsEnded = false;
    std::vector<std::string> positional;
    // --help and --version end the reading: what follows does not matter.
    const auto answers = [&](const SOptionSpec& spec) {
        if (spec.option == EOption::Help) {
            options.helpTopic = haveCommand ? options.command : ECommand::Help;
            options.command = ECommand::Help;
            return true;
        }
        if (spec.option == EOption::Version) {
            options.command = ECommand::Version;
            return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
        if (arg.compare(0, 2, "--") == 0) {
            // "--name=value" and "--name value" are the same.
            const auto equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            const SOptionSpec* spec = FindLong(name);
            if (spec == nullptr) {
                error = "unknown option '" + name + "'";
                return false;
            }
            std::string value;
            if (equals != std::string::npos) {
                if (!spec->takesValue) {
                    error = "option " + name + " takes no value";
                    return false;
                }
                value = arg.substr(equals + 1);
            } else if (spec->takesValue) {
                if (i + 1 == args.size()) {
                    error = "option " + name + " needs a value";
                    return false;
                }
                value = args[++i];
            }
            if (answers(*spec)) return true;
            if (!Apply(*spec, name, value, options, error)) return false;
            continue;
        }
        // Short options: flags may be grouped ("-wa"); one that takes a value takes the rest of the
        // argument ("-fcsv") or else the next one.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const std::string shown = std::string("-") + arg[at];
            const SOptionSpec* spec = FindShort(arg[at]);
            if (spec == nullptr) {
                error = "unknown option '" + shown + "'";
                // A term such as "-12V" is taken for options, as grep takes it.
                if (at == 1 && haveCommand)
                    error += " (a search term that begins with '-' goes after -e or --)";
                return false;
            }
            if (answers(*spec)) return true;
            if (!spec->takesValue) {
                if (!Apply(*spec, shown, {}, options, error)) return false;
                continue;
            }
            std::string value = arg.substr(at + 1);
            if (value.empty()) {
                if (i + 1 == args.size()) {
                    error = "option " + shown + " needs a value";
                    return false;
                }
                value = args[++i];
            }
            if (!Apply(*spec, shown, value, options, error)) return false;
            break;
        }
    }

    if (haveCommand && options.command == ECommand::Help) {
        if (!positional.empty() &&
            (positional.size() > 1 || !ParseCommand(positional.front(), options.helpTopic) ||
             options.helpTopic == ECommand::Help)) {
            error = "help takes one command name, not '" + positional.front() + "'";
            return false;
        }
        return true;
    }
    if (!haveCommand) {
        error = "no command given";
        return false;
    }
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
            options.words.insert(options.words.end(), positional.begin(), positional.end());
            break;
        default:  // no arguments to take
            break;
    }
    return true;
}

std::string SearchDatabasePath(const SOptions& options) {
    if (!options.searchDatabase.empty()) return options.searchDatabase;
    const auto slash = options.library.find_last_of('/');
    return slash == std::string::npos ? "search.db" : options.library.substr(0, slash + 1) + "search.db";
}

}  // namespace ffsearch
