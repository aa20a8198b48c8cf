#include "tools/ffsearch/HelpText.h"

#include <sstream>

namespace ffsearch {
namespace {

constexpr const char* kVersion = "0.1.0";

constexpr const char* kOverview = R"(usage: ffsearch COMMAND --library FILE [OPTION]... [ARGUMENT]...

Searches the data sources of a central library: its parts partitions (type Parts) and its
symbol partitions (type Symbols).

Commands:
  list                  list the data sources (or those that --ds names)
  show DATASOURCE...    show the configuration and the columns of data sources
  search [TERM]...      find the rows in which every term occurs (no TERM: every row)
  check                 check the library and the files it names, and report what is wrong
  help [COMMAND]        show this text, or the help of COMMAND (also: COMMAND --help)

Run 'ffsearch help COMMAND' for the options of a command. --version prints the version.
)";

constexpr const char* kExitStatus = R"(
Exit status: 0 done (search: at least one row found; check: no error found), 1 search found no
row, or check found an error, 2 the command could not do its job (a wrong command line, an
unusable library or file, an unknown data source or column, output that could not be written).
)";

constexpr const char* kLibraryOptions = R"(
Library options (every command):
  -l, --library FILE    the central library file (required)
      --search-db FILE  the search database with the table of symbol names
                        (default: search.db in the folder of the library file)
      --table NAME      the table of symbol names (default: SymbolNames)
      --scheme NAME     the search scheme (default: the library's default scheme)
  -c, --config FILE     the XML data source configuration file (default: none, so the
                        built-in defaults apply)
      --map PROPERTY=COLUMN
                        report the symbol property PROPERTY under COLUMN (repeatable)
  -d, --ds DATASOURCE   only this data source (repeatable; default: all). A DATASOURCE is a
                        name, or TYPE:NAME (Parts:Resistors) where two data sources share a name

Output options (every command):
  -f, --format FORMAT   table (default), csv, json (one array) or jsonl (one object a line)
      --no-header       leave out the line of column names (table and csv)
      --max-width N     cut table cells to N terminal columns (default 40); on a terminal the
                        table is narrowed further to fit its width
      --timings         print the time spent in each operation to standard error
      --no-progress     never print the progress line on standard error
)";

constexpr const char* kList = R"(usage: ffsearch list --library FILE [OPTION]...

Lists the data sources of the library's search scheme, type and name, in the library's order.

List options:
      --schemes         list the library's search schemes instead: each with whether it is the
                        default and how many parts and symbol partitions it lists
)";

constexpr const char* kShow = R"(usage: ffsearch show --library FILE [OPTION]... DATASOURCE...

Searches each named data source once to find its columns, then shows its configuration (every
property with its flags) and the columns that the search found.
)";

constexpr const char* kSearch = R"(usage: ffsearch search --library FILE [OPTION]... [--] [TERM]...

Searches the data sources and writes the rows in which every TERM occurs. CSV and JSON rows
are written as they are found; a table is written one data source at a time.

Terms:
  Each argument is one term, matched anywhere inside a cell: "10k" finds "10k" and "RES-10K".
  Quote a phrase to make it one term ("nand gate"). A row matches when each term occurs in some
  cell of the row, in any column, shown or not. Matching ignores letter case and compatibility
  forms in all scripts: "übungen" finds "Übungen", the micro sign finds Greek mu, the ohm sign
  finds omega.

Search options:
  -w, --word            a term matches only as a whole word: no letter, digit or '_' may touch
                        it on either side ("10k" then no longer finds "10k5")
  -e, --term TERM       a term, also one that begins with '-' (repeatable); after '--' every
                        argument is a term as well
      --loaded          match in the loaded columns of the configuration only, as the design
                        environment's own search does
  -o, --columns A,B,... the columns to show (default: the loaded columns); a name that no data
                        source has is an error
  -a, --all-columns     show every column that the search found
)";

constexpr const char* kCheck = R"(usage: ffsearch check --library FILE [OPTION]...

Checks the whole library and the files it names, and writes each finding as
"PATH[:LINE]: error|warning: MESSAGE", then a count of errors and warnings. It checks the format
and shape of the library file and of every listed parts partition's database, the symbol
partition folders and the symbol files in them, the search database's table and its columns,
part numbers that repeat, symbols that parts name but the search database does not know, and
the entries of the --config file that are not understood. --ds and --map do not apply. The
formats csv ("Path,Line,Severity,Message"), json and jsonl give the findings without the count.

list, show and search warn on standard error of listed partitions whose database is missing or
unusable, of a search database that cannot be read and of configuration entries not understood.
)";

const char* CommandText(ECommand topic) {
    switch (topic) {
        case ECommand::List:
            return kList;
        case ECommand::Show:
            return kShow;
        case ECommand::Search:
            return kSearch;
        case ECommand::Check:
            return kCheck;
        default:  // the overview
            break;
    }
    return kOverview;
}

// Roff gives plain text as roff lines: escapes the backslash and protects lines that begin with
// a period or an apostrophe; indented lines stay as they are in a no-fill block.
std::string Roff(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string escaped;
        for (char c : line) escaped += c == '\\' ? std::string("\\e") : std::string(1, c);
        if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'')) escaped = "\\&" + escaped;
        out += escaped + "\n";
    }
    return out;
}

}  // namespace

std::string HelpText(ECommand topic) {
    std::string text = CommandText(topic);
    if (topic != ECommand::Help && topic != ECommand::Version) text += kLibraryOptions;
    return text + kExitStatus;
}

std::string VersionText() {
    return std::string("ffsearch ") + kVersion + "\n";
}

std::string ManPage() {
    std::string page =
        std::string(".TH FFSEARCH 1 \"\" \"ffsearch ") + kVersion +
        "\" \"User Commands\"\n.SH NAME\nffsearch \\- search the parts and symbols of a central "
        "library\n.SH DESCRIPTION\n.nf\n";
    page += Roff(kOverview);
    for (const auto& [name, topic] :
         {std::make_pair("LIST", ECommand::List), std::make_pair("SHOW", ECommand::Show),
          std::make_pair("SEARCH", ECommand::Search), std::make_pair("CHECK", ECommand::Check)}) {
        page += std::string(".SH ") + name + "\n";
        page += Roff(CommandText(topic));
    }
    page += ".SH OPTIONS\n" + Roff(kLibraryOptions) + ".SH EXIT STATUS\n" + Roff(kExitStatus) + ".fi\n";
    return page;
}

}  // namespace ffsearch
