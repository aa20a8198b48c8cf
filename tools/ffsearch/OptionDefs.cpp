/*
 * Defines the command line as constant tables of options, commands and output formats, together
 * with the functions that check an option's value and store it in SOptions. The parser looks an
 * option up in the table and calls the entry's apply function, which either stores the value and
 * gives true, or writes a one-line reason to the error text and gives false. Whether an option
 * fits the command is a separate question, which TakesOptions answers from the option's group. The
 * tables do not change after start-up, so the lookups can hand out references and pointers into
 * them.
 */
#include "tools/ffsearch/OptionDefs.h"

#include <sstream>

#include <ffsearch/host/CaseInsensitive.h>

namespace ffsearch {
namespace {

// The range of --max-width. The help text of that option in kOptions spells out both numbers as
// plain text, so a change here has to be made there as well; the error message in MaxWidth follows
// by itself.
constexpr std::size_t kMinWidth = 4;
// MaxWidth also derives from this number how many digits it accepts: 999999 has six, so a value of
// seven digits is refused before it is converted.
constexpr std::size_t kMaxWidth = 999999;

// SplitList cuts "A,B,C" into its non-empty items, trimmed of blanks. An item that repeats an
// earlier one in any letter case is left out, as column names compare without letter case.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    // The set does the comparing, while the vector beside it keeps the order and the spelling in
    // which the names were first written: " Value , ,value,Cost" gives "Value" and "Cost".
    SearchPlugin::CNameSet seen;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto first = item.find_first_not_of(" \t");
        // An item of blanks only, as between the commas of "A, ,B", has no character to keep. It
        // has to be skipped before the trim below, because substr throws when its start is npos.
        if (first == std::string::npos) continue;
        // Both positions are inclusive, hence the + 1: in " Value " the first character to keep is
        // at 1 and the last at 5, so 5 characters are taken. Blanks inside an item stay, so "Part
        // Number" is one name.
        item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
        if (seen.insert(item).second) items.push_back(item);
    }
    return items;
}

// The effects of the options. Each is one plain function so that the table below stays one line
// of data per option.
using SO = SOptions;
using S = const std::string&;

// FormatList gives "table, csv, json or jsonl", each name with its help in parentheses when
// `withHelp`.
std::string FormatList(bool withHelp) {
    std::string names;
    // Goes through FormatDefs(), which the header declares, because kFormats itself is defined
    // further down in this file.
    const auto& formats = FormatDefs();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // The separator stands before each name but the first, and the last name gets " or ": with
        // four formats, i = 1 and 2 put ", " and i = 3 puts " or ".
        names += std::string(i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ") + formats[i].name;
        // A format with null help gets no parentheses, so the full text reads "table (default),
        // csv, json (one array) or jsonl (one object a line)".
        if (withHelp && formats[i].help != nullptr) names += std::string(" (") + formats[i].help + ")";
    }
    return names;
}

// Compares the name exactly, so "CSV" is refused although Type below ignores letter case. A
// repeated --format replaces the earlier one.
bool Format(S, S value, SO& o, std::string& error) {
    for (const SFormatDef& format : FormatDefs()) {
        if (value == format.name) {
            o.format = format.format;
            return true;
        }
    }
    // The accepted names come from the table, so a format added to kFormats appears in this
    // message without a change here.
    error = "unknown format '" + value + "' (" + FormatList(false) + ")";
    return false;
}

// Splits at the first '=', so a column name may itself contain one: "Cost=A=B" maps the property
// "Cost" to the column "A=B". A property name cannot contain '='.
bool Map(S, S value, SO& o, std::string& error) {
    const auto at = value.find('=');
    // Refuses "=Cost" (no property), "Cost" (no '=') and "Cost=" (no column). Past this test both
    // parts hold at least one character.
    if (at == 0 || at == std::string::npos || at + 1 == value.size()) {
        error = "option --map needs PROPERTY=COLUMN, not '" + value + "'";
        return false;
    }
    // Nothing is trimmed here, unlike in SplitList. A second --map for the same property replaces
    // the column of the first.
    o.columnNames[value.substr(0, at)] = value.substr(at + 1);
    return true;
}

// A repeated --columns replaces the earlier list rather than adding to it.
bool Columns(S, S value, SO& o, std::string& error) {
    o.columns = SplitList(value);
    // The parser has already refused an empty value, but "," or " , " is not empty and still
    // yields no name, so the result has to be tested too.
    if (!o.columns.empty()) return true;
    error = "option --columns needs at least one column name";
    return false;
}

// Count reads the number of --max-count, --limit and --jobs: at least 1, digits only so that it cannot
// overflow.
bool Count(S shown, S value, std::size_t& count, std::string& error) {
    // Nine digits give at most 999999999, which fits even a 32-bit unsigned long. Testing the
    // characters first also keeps out signs, as stoul would take "-1" and wrap it to a huge
    // number. An empty value passes this test and would make stoul throw, so callers rely on the
    // parser refusing it before apply is called.
    const bool digits = value.size() <= 9 && value.find_first_not_of("0123456789") == std::string::npos;
    // Zero stands for every refused form, so "0", "000", "ten" and a number of ten digits all end
    // in the one message below. The target field is overwritten with 0 in that case, which is
    // harmless only as long as the caller drops the options on failure.
    count = digits ? std::stoul(value) : 0;
    if (count != 0) return true;
    error = "option " + shown + " needs a number of at least 1, not '" + value + "'";
    return false;
}

bool Sort(S, S value, SO& o, std::string& error) {
    // A lone '-' asks for descending order but names no column. It reaches this function because
    // the parser takes the argument after --sort as its value, even one that begins with '-'.
    if (value == "-") {
        error = "option --sort needs a column name after '-'";
        return false;
    }
    // The value is stored as written, with its leading '-'. Whether the column exists is not
    // checked here, as the parser reads no library.
    o.sort = value;
    return true;
}

// Accepts any letter case but stores the spelling of the list, so "parts" and "PARTS" both become
// "Parts" and code that reads the field has one form to compare with.
bool Type(S, S value, SO& o, std::string& error) {
    for (const char* type : {"Parts", "Symbols"}) {
        if (SearchPlugin::EqualsNoCase(value, type)) {
            o.type = type;
            return true;
        }
    }
    error = "unknown type '" + value + "' (parts or symbols)";
    return false;
}

bool MaxWidth(S, S value, SO& o, std::string& error) {
    // Digits only, and no more than the largest allowed has, so that the number cannot overflow.
    const bool digits = value.size() <= std::to_string(kMaxWidth).size() &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    // As in Count, 0 stands for text that is no usable number. It lies below kMinWidth, so the
    // range test that follows reports bad text and bad numbers with one message. An empty value
    // has to be refused before this function, since stoul throws on it.
    const unsigned long width = digits ? std::stoul(value) : 0;
    // With a limit of all nines the digit count alone already keeps the value within it. The upper
    // test matters once kMaxWidth is, say, 500000: "600000" also has six digits and is refused
    // only here.
    if (width < kMinWidth || width > kMaxWidth) {
        error = "option --max-width needs a number from " + std::to_string(kMinWidth) + " to " +
                std::to_string(kMaxWidth) + ", not '" + value + "'";
        return false;
    }
    o.maxWidth = width;
    return true;
}

// Accepts 0, unlike Count and MaxWidth, so 0 cannot mark an unreadable number here. The digit test
// therefore reports the error itself and includes the empty value.
bool IndexLimit(S, S value, SO& o, std::string& error) {
    // At most six digits: a bound beyond 999999 MiB would be no bound.
    const bool digits = !value.empty() && value.size() <= 6 && value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) {
        error = "option --index-limit needs a number of MiB from 0 to 999999, not '" + value + "'";
        return false;
    }
    // Shifting by 20 turns MiB into bytes: 1024 becomes 1073741824. The largest value, 999999,
    // gives about 2 to the power of 40, which needs the 64 bits of stoull; a 32-bit type would
    // lose the upper part.
    o.indexLimit = std::stoull(value) << 20;
    return true;
}

// clang-format off
const std::vector<SOptionDef> kOptions = {
    // long name, short, value, value kind, empty value allowed, group, help, effect
    {"help", 'h', nullptr, EValueKind::None, false, EOptionGroup::General,
     "show the help of the command (without one: the overview) and exit", nullptr},
    {"version", 'V', nullptr, EValueKind::None, false, EOptionGroup::General,
     "print the version and exit", nullptr},

    {"library", 'l', "LIBRARY", EValueKind::File, false, EOptionGroup::Library,
     "the central library (required): a library file, or a library on a PostgreSQL server named by "
     "a library descriptor file or a postgresql:// URI",
     [](S, S v, SO& o, std::string&) { o.library = v; return true; }},
    {"library-folder", 0, "FOLDER", EValueKind::File, false, EOptionGroup::Library,
     "the folder that holds the SymbolLibs folder of a library on a server (default: the folder "
     "that its descriptor names, else the descriptor's own folder; a library named by a URI has "
     "none)",
     [](S, S v, SO& o, std::string&) { o.libraryFolder = v; return true; }},
    {"search-db", 0, "DATABASE", EValueKind::File, false, EOptionGroup::Library,
     "the search database with the table of symbol names: a file or a server location (default: "
     "search.db in the folder of the library file; for a library on a server, that server)",
     [](S, S v, SO& o, std::string&) { o.searchDatabase = v; return true; }},
    {"table", 0, "NAME", EValueKind::Other, false, EOptionGroup::Library,
     "the table of symbol names (default: SymbolNames)",
     [](S, S v, SO& o, std::string&) { o.table = v; return true; }},
    {"scheme", 0, "NAME", EValueKind::Other, false, EOptionGroup::Library,
     "the search scheme (default: the library's default scheme)",
     [](S, S v, SO& o, std::string&) { o.scheme = v; return true; }},
    {"config", 'c', "FILE", EValueKind::File, false, EOptionGroup::Library,
     "the XML data source configuration file (default: none, so the built-in defaults apply)",
     [](S, S v, SO& o, std::string&) { o.configurationFile = v; return true; }},
    {"map", 0, "PROPERTY=COLUMN", EValueKind::Other, false, EOptionGroup::Library,
     "report the symbol property PROPERTY under COLUMN (repeatable)", Map},
    {"ds", 'd', "DATASOURCE", EValueKind::DataSource, false, EOptionGroup::Library,
     "only this data source (repeatable; default: all). A DATASOURCE is a name, or TYPE:NAME "
     "(Parts:Resistors) where two data sources share a name; names compare as search terms do, "
     "ignoring letter case in every script; a NAME with * ? or [...] is a pattern (-d 'Parts:*', "
     "-d 'Res*')",
     [](S, S v, SO& o, std::string&) { o.dataSources.push_back(v); return true; }},
    {"type", 't', "TYPE", EValueKind::Other, false, EOptionGroup::Library,
     "only data sources of TYPE: parts or symbols", Type},

    {"format", 'f', "FORMAT", EValueKind::Format, false, EOptionGroup::Output,
     "the output format:", Format},
    {"no-header", 0, nullptr, EValueKind::None, false, EOptionGroup::Output,
     "leave out the line of column names (table and csv)",
     [](S, S, SO& o, std::string&) { o.header = false; return true; }},
    {"max-width", 0, "N", EValueKind::Other, false, EOptionGroup::Output,
     "cut table cells to N terminal columns (4 to 999999; default 40); on a terminal the table is "
     "narrowed further to fit its width (or COLUMNS, when set)", MaxWidth},
    {"timings", 0, nullptr, EValueKind::None, false, EOptionGroup::Output,
     "print the time spent in each operation to standard error",
     [](S, S, SO& o, std::string&) { o.timings = true; return true; }},
    {"no-progress", 0, nullptr, EValueKind::None, false, EOptionGroup::Output,
     "never print the progress line on standard error",
     [](S, S, SO& o, std::string&) { o.progress = false; return true; }},

    {"word", 'w', nullptr, EValueKind::None, false, EOptionGroup::Search,
     "a term matches only as a whole word, see Whole words in the search help (\"10k\" then no "
     "longer finds \"110k\")",
     [](S, S, SO& o, std::string&) { o.wholeWords = true; return true; }},
    {"term", 'e', "TERM", EValueKind::Other, true, EOptionGroup::Search,
     "a literal term, read as it stands without the query grammar, also one that begins with '-' "
     "(-e -12V) (repeatable); after '--' every argument is a literal term as well. The empty term "
     "matches every row",
     [](S, S v, SO& o, std::string&) { o.words.push_back(v); return true; }},
    {"loaded", 0, nullptr, EValueKind::None, false, EOptionGroup::Search,
     "match in the loaded columns of the configuration only, as the design environment's own "
     "search does",
     [](S, S, SO& o, std::string&) { o.loadedOnly = true; return true; }},
    {"columns", 'o', "A,B,...", EValueKind::Other, false, EOptionGroup::Search,
     "the columns to show (default: the loaded columns); a name that no data source has is an "
     "error, reported before any row is written", Columns},
    {"all-columns", 'a', nullptr, EValueKind::None, false, EOptionGroup::Search,
     "show every column that the search found, and match in all of them",
     [](S, S, SO& o, std::string&) { o.allColumns = true; return true; }},
    {"show-match", 0, nullptr, EValueKind::None, false, EOptionGroup::Search,
     "add the column \"Matched In\": the columns not shown in which a row matched",
     [](S, S, SO& o, std::string&) { o.showMatch = true; return true; }},
    {"sort", 0, "[-]COLUMN", EValueKind::Other, false, EOptionGroup::Search,
     "sort each data source's rows by COLUMN, '-' first for descending: quantities by value "
     "(100n < 4k7 < 10k), then text in natural order (R2 < R10), rows without a value last. "
     "--sort relevance: rows in which a term is a whole part number, part name or symbol name "
     "first, then those in which it is a whole word, then the others", Sort},
    {"max-count", 'm', "N", EValueKind::Other, false, EOptionGroup::Search,
     "at most N rows per data source; without --sort the search of a data source stops at the Nth "
     "row, as with grep -m",
     [](S shown, S v, SO& o, std::string& e) { return Count(shown, v, o.maxCount, e); }},
    {"limit", 0, "N", EValueKind::Other, false, EOptionGroup::Search,
     "at most N rows in all; the data sources after the Nth row are left out",
     [](S shown, S v, SO& o, std::string& e) { return Count(shown, v, o.limit, e); }},
    {"jobs", 'j', "N", EValueKind::Other, false, EOptionGroup::Search,
     "search N data sources at a time, on worker threads (default: one per core, and one for a "
     "library on a server); the rows come out in the same order as with -j 1, which searches one "
     "after another on one thread",
     [](S shown, S v, SO& o, std::string& e) { return Count(shown, v, o.jobs, e); }},
    {"no-index", 0, nullptr, EValueKind::None, false, EOptionGroup::Search,
     "neither answer from the index of the rows nor make one. Without it a search that read every "
     "row keeps them in an index in the user's cache folder ($XDG_CACHE_HOME/ffsearch, else "
     "~/.cache/ffsearch), which answers the next search with the same rows, unless a file of the "
     "library, the search database or the configuration has changed since",
     [](S, S, SO& o, std::string&) { o.useIndex = false; return true; }},
    {"index-limit", 0, "MIB", EValueKind::Other, false, EOptionGroup::Search,
     "keep no index larger than MIB mebibytes (default 1024; 0: none)", IndexLimit},

    {"schemes", 0, nullptr, EValueKind::None, false, EOptionGroup::List,
     "list the library's search schemes instead: each with whether it is the default and how many "
     "parts and symbol partitions it lists",
     [](S, S, SO& o, std::string&) { o.schemes = true; return true; }},

    {"replace", 0, nullptr, EValueKind::None, false, EOptionGroup::Copy,
     "replace what the target holds: the library in a server database that is not empty, or "
     "library files that exist",
     [](S, S, SO& o, std::string&) { o.replace = true; return true; }},
};

// The help command has to stay the last entry, because CommandDef falls back to the last one. The
// closing flag is false for copy although copy deals with libraries: it takes no --library and
// none of the output options, and TakesOptions grants it the library group by name.
const std::vector<SCommandDef> kCommands = {
    // command, name, arguments, summary, description, section title, section, reads a library
    {ECommand::List, "list", "", "list the data sources (or those that --ds names)",
     "Lists the data sources of the library's search scheme, type and name: the parts partitions "
     "first, then the symbol partitions, each in name order (letter case ignored). show and search "
     "take the data sources in the same order.",
     nullptr, nullptr, true},
    {ECommand::Show, "show", "DATASOURCE...", "show the configuration and the columns of data sources",
     "Searches each named data source once to find its columns, then shows its configuration (every "
     "property with its flags) and the columns that the search found.",
     nullptr, nullptr, true},
    {ECommand::Search, "search", "[QUERY]... [--] [TERM]...",
     "find the rows that match the query (none: every row)",
     "Searches the data sources and writes the rows that match the query. CSV and JSON rows "
     "are written as they are found; a table once it has sized its columns from a data source's "
     "first 200 rows (with --all-columns: when the data source ends).",
     "Terms",
     "A term is matched anywhere inside a cell: \"10k\" finds \"10k\" and \"RES-10K\". Matching "
     "ignores letter case and compatibility forms in all scripts: \"übungen\" finds \"Übungen\", "
     "the micro sign finds Greek mu, the ohm sign finds omega. The query below says how terms "
     "combine; a term that begins with '-' goes after -e or '--' (-e -5V).",
     true},
    {ECommand::Check, "check", "", "check the library and the files it names, and report what is wrong",
     "Checks the whole library and the files it names, and writes each finding as "
     "\"PATH[:LINE]: error|warning: MESSAGE\", then a count of errors and warnings. It checks the "
     "format and shape of the library file and of every listed parts partition's database, the "
     "symbol partition folders and the symbol files in them, the search database's table and its "
     "columns, part numbers that repeat, symbols that parts name but the search database does not "
     "know, and the entries of the --config file that are not understood. --ds and --map do not "
     "apply. The formats csv (\"Path,Line,Severity,Message\"), json and jsonl give the findings "
     "without the count.\n\n"
     "list, show and search warn on standard error of listed partitions whose database is missing "
     "or unusable, of a search database that cannot be read and of configuration entries not "
     "understood.",
     nullptr, nullptr, true},
    {ECommand::Copy, "copy", "FROM TO",
     "copy a whole library between library files and a PostgreSQL server",
     "Copies the central library FROM, every parts database it names and the symbol names table of "
     "its search database to TO. One of them is a library file, the other a server location: a "
     "postgresql:// URI or a library descriptor file. Onto a server everything is written in one "
     "transaction, and a database that is not empty is refused unless --replace is given; onto files, "
     "each parts database is written beside the library as SCHEMA.pdb, the search database as "
     "search.db (or --search-db), and files that exist are refused unless --replace is given. "
     "--search-db names the search database of a library file FROM or TO, --table its table. "
     "Symbol partitions stay folders of symbol files beside the library file and are not copied. "
     "A password is never taken from FROM or TO: libpq finds it in its password file, its service "
     "file or the environment.",
     nullptr, nullptr, false},
    {ECommand::Help, "help", "[COMMAND]",
     "show this text, or the help of COMMAND (also: COMMAND --help)",
     "Shows the overview of the commands, or the help of COMMAND with its options; "
     "'ffsearch COMMAND --help' does the same. Needs no library.",
     nullptr, nullptr, false},
};
// clang-format on

const std::vector<SFormatDef> kFormats = {
    {"table", EFormat::Table, "default"},
    {"csv", EFormat::Csv, nullptr},
    {"json", EFormat::Json, "one array"},
    {"jsonl", EFormat::JsonLines, "one object a line"},
};

}  // namespace

// The parser keeps pointers to these entries while it reads a command line, which works because
// the vector is not changed once filled. It is filled during static initialization, so a static
// initializer in another source file must not count on it.
const std::vector<SOptionDef>& OptionDefs() {
    return kOptions;
}

const std::vector<SCommandDef>& CommandDefs() {
    return kCommands;
}

const std::vector<SFormatDef>& FormatDefs() {
    return kFormats;
}

// Decides by the value kind and not by the option's name. The help of --format ends in a colon,
// which the list of names then completes: "the output format: table (default), csv, ...".
std::string OptionHelp(const SOptionDef& option) {
    std::string help = option.help;
    if (option.valueKind == EValueKind::Format) help += " " + FormatList(true);
    return help;
}

// Judges whole groups only. For copy the parser narrows the library group further, to --search-db
// and --table, so a true result here is not yet the last word for that command.
bool TakesOptions(const SCommandDef& command, EOptionGroup group) {
    switch (group) {
        case EOptionGroup::General:
            return true;
        case EOptionGroup::Library:
            // For help, neither condition holds: it reads no library and is not copy, so of all
            // groups it takes just the general one.
            return command.readsLibrary || command.command == ECommand::Copy;
        case EOptionGroup::Output:
            return command.readsLibrary;
        case EOptionGroup::Search:
            return command.command == ECommand::Search;
        case EOptionGroup::Copy:
            return command.command == ECommand::Copy;
        case EOptionGroup::List:
            return command.command == ECommand::List;
    }
    // Reached only with a value that is none of the enumerators. The switch has no default, so
    // that a compiler can warn when a new group is not handled.
    return false;
}

// These headings are fixed text and are not derived from TakesOptions, so a change in which
// commands take a group has to be carried over here by hand.
const char* GroupTitle(EOptionGroup group) {
    switch (group) {
        case EOptionGroup::General:
            return "General options";
        case EOptionGroup::Library:
            return "Library options (every command)";
        case EOptionGroup::Output:
            return "Output options (every command)";
        case EOptionGroup::Search:
            return "Search options";
        case EOptionGroup::Copy:
            return "Copy options";
        case EOptionGroup::List:
            return "List options";
    }
    return "";
}

// Compares exactly, without abbreviations or other letter case: "List" and "sea" give null.
// ParseOptions uses it both for the command word and for the topic after help. The pointer leads
// into kCommands and is not the caller's to free.
const SCommandDef* FindCommand(const std::string& name) {
    for (const SCommandDef& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

// The reverse of FindCommand, from the enumerator to its entry. It gives a reference in every
// case, so callers need no null test.
const SCommandDef& CommandDef(ECommand command) {
    for (const SCommandDef& def : kCommands)
        if (def.command == command) return def;
    return kCommands.back();  // the help command
}

}  // namespace ffsearch
