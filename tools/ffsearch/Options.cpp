/*
 * Turns the arguments into an SOptions in two steps and works out where the search database is.
 * The loop in ParseOptions reads from left to right and stores each option's value at once through
 * its table entry; only after it are the options and the remaining arguments checked against the
 * command, since options may stand before the command word. --help and --version end the reading
 * where they are met. On failure the result is false with a one-line reason, and the options may
 * then be partly filled.
 */
#include "tools/ffsearch/Options.h"

#include "tools/ffsearch/OptionDefs.h"
#include "platform/pg/ServerLocation.h"

namespace ffsearch {
namespace {

// Expects the name with its "--" and without "=value", and matches it whole, so "--max" finds
// nothing. The prefix test comes first because it ensures the two characters that the second
// compare skips.
const SOptionDef* FindLong(const std::string& name) {
    for (const SOptionDef& option : OptionDefs())
        if (name.compare(0, 2, "--") == 0 && name.compare(2, std::string::npos, option.longName) == 0)
            return &option;
    return nullptr;
}

const SOptionDef* FindShort(char name) {
    // Many options have 0 for "no letter"; the test keeps them from matching a name of 0.
    for (const SOptionDef& option : OptionDefs())
        if (option.shortName != 0 && option.shortName == name) return &option;
    return nullptr;
}

// SParser is the state of one reading of a command line.
struct SParser {
    SParser(SOptions& options, std::string& error) : options(options), error(error) {}

    SOptions& options;
    std::string& error;
    // options.command holds some value from the start, so only this flag tells whether a command
    // word was read.
    bool haveCommand = false;
    // Checked after the loop, when the command is known, and kept as typed so that a message says
    // "-w" or "--word" as the user did.
    std::vector<std::pair<const SOptionDef*, std::string>> given;  // each option as written

    // Answers tells whether `option` ends the reading (--help, --version): what follows then does
    // not matter.
    bool Answers(const SOptionDef& option) {
        if (option.apply != nullptr) return false;
        if (std::string(option.longName) == "help") {
            // "search --help" gets the help of search, but "--help search" the overview, as no
            // command was read yet. The topic has to be saved before the next line overwrites the
            // command.
            options.helpTopic = haveCommand ? std::optional<ECommand>(options.command) : std::nullopt;
            options.command = ECommand::Help;
        } else {
            // Any option with a null apply other than help ends up here.
            options.command = ECommand::Version;
        }
        return true;
    }

    bool Apply(const SOptionDef& option, const std::string& shown, const std::string& value) {
        given.emplace_back(&option, shown);
        // Flags pass an empty value themselves and are exempt. Count and MaxWidth depend on this
        // test, as their number conversion throws on empty text.
        if (option.valueName != nullptr && value.empty() && !option.emptyValueAllowed) {
            error = "option " + shown + " needs a non-empty value";
            return false;
        }
        return option.apply(shown, value, options, error);
    }

    // UnknownShort reports an unknown option letter; when it is the first letter, the argument
    // is likely a search term such as "-5V", which the message then names.
    bool UnknownShort(const std::string& arg, std::size_t at) {
        // `at` is the position in the argument, 1 being the first letter: "-wx" fails at 2 and the
        // message names '-x'.
        if (at > 1) {
            error = "unknown option '-" + std::string(1, arg[at]) + "' in '" + arg + "'";
            return false;
        }
        error = "unknown option '" + arg + "'";
        if (!haveCommand || options.command == ECommand::Search)
            error += "; a search term that begins with '-' goes after -e or -- (-e " + arg + ")";
        return false;
    }
};

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, SOptions& options, std::string& error) {
    // Clears what an earlier call left, so that repeatable options do not pile up.
    options = SOptions();
    SParser parser{options, error};
    bool optionsEnded = false;
    std::vector<std::string> positional;
    std::size_t beforeEnd = 0;  // the positional arguments before "--"
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as plain words, and so does everything after the
        // first "--", a second "--" included. If no command came before "--", the next word is
        // still read as the command.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!parser.haveCommand) {
                const SCommandDef* command = FindCommand(arg);
                if (command == nullptr) {
                    error = "unknown command '" + arg + "'";
                    return false;
                }
                options.command = command->command;
                parser.haveCommand = true;
            } else {
                positional.push_back(arg);
            }
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            beforeEnd = positional.size();
            continue;
        }
        if (arg.compare(0, 2, "--") == 0) {
            // "--name=value" and "--name value" are the same.
            const auto equals = arg.find('=');
            // Without '=' the position is npos and the whole argument is the name. Only the first
            // '=' splits, so "--map=A=B" has the value "A=B".
            const std::string name = arg.substr(0, equals);
            const SOptionDef* option = FindLong(name);
            if (option == nullptr) {
                error = "unknown option '" + name + "'";
                return false;
            }
            std::string value;
            if (equals != std::string::npos) {
                if (option->valueName == nullptr) {
                    error = "option " + name + " takes no value";
                    return false;
                }
                value = arg.substr(equals + 1);
            } else if (option->valueName != nullptr) {
                if (i + 1 == args.size()) {
                    error = "option " + name + " needs a value";
                    return false;
                }
                // Taken whatever it looks like, so "--sort -Cost" works; the increment keeps it
                // from being read again as an option.
                value = args[++i];
            }
            // Has to come before Apply, which would call the null apply of these two options.
            if (parser.Answers(*option)) return true;
            if (!parser.Apply(*option, name, value)) return false;
            continue;
        }
        // Short options: flags may be grouped ("-wa"); one that takes a value takes the rest of the
        // argument ("-fcsv") or else the next one.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const std::string shown = std::string("-") + arg[at];
            const SOptionDef* option = FindShort(arg[at]);
            if (option == nullptr) return parser.UnknownShort(arg, at);
            if (parser.Answers(*option)) return true;
            if (option->valueName == nullptr) {
                if (!parser.Apply(*option, shown, {})) return false;
                continue;
            }
            // In "-wfcsv" the flag w is applied first, then f at position 2 takes "csv". An '=' is
            // not skipped here: "-f=csv" has the value "=csv".
            std::string value = arg.substr(at + 1);
            if (value.empty()) {
                if (i + 1 == args.size()) {
                    error = "option " + shown + " needs a value";
                    return false;
                }
                value = args[++i];
            }
            if (!parser.Apply(*option, shown, value)) return false;
            break;
        }
    }

    // Returns before the checks below, so help needs no library and does not reject options of
    // other commands.
    if (parser.haveCommand && options.command == ECommand::Help) {
        if (positional.size() > 1) {
            error = "help takes one command name; '" + positional[1] + "' is one too many";
            return false;
        }
        if (!positional.empty()) {
            const SCommandDef* topic = FindCommand(positional.front());
            if (topic == nullptr) {
                error = "unknown command '" + positional.front() + "'";
                return false;
            }
            options.helpTopic = topic->command;
        }
        return true;
    }
    if (!parser.haveCommand) {
        error = "no command given";
        return false;
    }
    const SCommandDef& command = CommandDef(options.command);
    for (const auto& [option, shown] : parser.given) {
        // copy names its libraries as FROM and TO; of the library options it takes the search
        // database and its table.
        const bool copyTakes = options.command != ECommand::Copy || option->group != EOptionGroup::Library ||
                               std::string(option->longName) == "search-db" || std::string(option->longName) == "table";
        if (TakesOptions(command, option->group) && copyTakes) continue;
        error = "option " + shown + " does not apply to " + command.name;
        return false;
    }
    // Has to precede the test for --library, an option that copy does not take.
    if (options.command == ECommand::Copy) {
        if (positional.size() != 2) {
            error = "command copy needs FROM and TO" +
                    (positional.size() > 2 ? ", not '" + positional[2] + "' as well" : std::string());
            return false;
        }
        options.copyFrom = positional[0];
        options.copyTo = positional[1];
        return true;
    }
    if (options.library.empty()) {
        error = "option --library LIBRARY is required";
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
                error = std::string("command ") + command.name + " takes no arguments, not '" +
                        positional.front() + "'";
                return false;
            }
            break;
        case ECommand::Show:
            // Names given with --ds come first, then the arguments; either kind alone is enough.
            options.dataSources.insert(options.dataSources.end(), positional.begin(), positional.end());
            if (options.dataSources.empty()) {
                error = "command show needs a data source";
                return false;
            }
            break;
        case ECommand::Search:
            // Arguments after "--" are literal terms, like those of -e; the others are the query.
            if (!optionsEnded) beforeEnd = positional.size();
            options.query.assign(positional.begin(), positional.begin() + static_cast<long>(beforeEnd));
            // "search 10k -- -5V" has beforeEnd 1: "10k" goes to the query and "-5V" joins the
            // words, after those of -e.
            options.words.insert(options.words.end(), positional.begin() + static_cast<long>(beforeEnd),
                                 positional.end());
            break;
        default:  // no arguments to take
            break;
    }
    return true;
}

std::string SearchDatabasePath(const SOptions& options) {
    if (!options.searchDatabase.empty()) return options.searchDatabase;
    // A library on a server keeps its symbol names table in the same database.
    if (ffsplatform::IsServerLocation(options.library)) return options.library;
    // Keeps the slash: "/lib/a.xml" gives "/lib/search.db", "a.xml" just "search.db". A server URI
    // also contains slashes, so it has to be handled before this cut.
    const auto slash = options.library.find_last_of('/');
    return slash == std::string::npos ? "search.db" : options.library.substr(0, slash + 1) + "search.db";
}

}  // namespace ffsearch
