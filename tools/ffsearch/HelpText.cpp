#include "tools/ffsearch/HelpText.h"

#include <sstream>

#include "tools/ffsearch/QueryHelp.h"

namespace ffsearch {
namespace {

constexpr const char* kVersion = "0.1.0";

constexpr const char* kOverview = R"(usage: ffsearch COMMAND --library FILE [OPTION]... [ARGUMENT]...

Searches the data sources of a central library: its parts partitions (type Parts) and its
symbol partitions (type Symbols).

Commands:
  list                  list the data sources (or those that --ds names)
  show DATASOURCE...    show the configuration and the columns of data sources
  search [QUERY]...     find the rows that match the query (none: every row)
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
                        name, or TYPE:NAME (Parts:Resistors) where two data sources share a name;
                        a NAME with * ? or [...] is a pattern (-d 'Parts:*', -d 'Res*')
  -t, --type TYPE       only data sources of TYPE: parts or symbols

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
)";

constexpr const char* kShow = R"(usage: ffsearch show --library FILE [OPTION]... DATASOURCE...

Searches each named data source once to find its columns, then shows its configuration (every
property with its flags) and the columns that the search found.
)";

constexpr const char* kSearch = R"(usage: ffsearch search --library FILE [OPTION]... [--] [TERM]...

Searches the data sources and writes the rows that match the query. CSV and JSON rows
are written as they are found; a table is written one data source at a time.

Terms:
  A term is matched anywhere inside a cell: "10k" finds "10k" and "RES-10K". Matching ignores
  letter case and compatibility forms in all scripts: "übungen" finds "Übungen", the micro sign
  finds Greek mu, the ohm sign finds omega. The query below says how terms combine.

Search options:
  -w, --word            a term matches only as a whole word, see below ("10k" then no longer
                        finds "110k")
  -e, --term TERM       a literal term, read as it stands without the query grammar, also one
                        that begins with '-' (-e -12V) (repeatable); after '--' every argument
                        is a literal term as well
      --loaded          match in the loaded columns of the configuration only, as the design
                        environment's own search does
  -o, --columns A,B,... the columns to show (default: the loaded columns); a name that no data
                        source has is an error
  -a, --all-columns     show every column that the search found, and match in all of them
      --show-match      add the column "Matched In": the columns not shown in which a row
                        matched
      --sort [-]COLUMN  sort each data source's rows by COLUMN, '-' first for descending:
                        quantities by value (100n < 4k7 < 10k), then text in natural order
                        (R2 < R10), rows without a value last. --sort relevance: rows in which
                        a term is a whole part number, part name or symbol name first, then
                        those in which it is a whole word, then the others
  -m, --max-count N     at most N rows per data source; without --sort the search of a data
                        source stops at the Nth row, as with grep -m
      --limit N         at most N rows in all; the data sources after the Nth row are left out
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

std::string CommandText(ECommand topic) {
    switch (topic) {
        case ECommand::List:
            return kList;
        case ECommand::Show:
            return kShow;
        case ECommand::Search:
            return std::string(kSearch) + kQueryHelp;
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
