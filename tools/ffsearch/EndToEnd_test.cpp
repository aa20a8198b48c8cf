// End-to-end runs of the ffsearch program on the demo library and on libraries that tests build:
// every output format, and the errors.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/libdb/FileDamage.h"
#include "testsupport/libdb/LibraryFixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The result of one program run. The runs of a test are compared on these three values together,
// since the program tells its outcome by exit status and splits results and messages between the
// two streams.
struct SToolRun {
    // Stays -1 when no child could be started or waited for. No exit status can be equal to it, as
    // those lie between 0 and 255, so a failed start cannot pass for a result.
    int status = -1;
    std::string out;
    // Filled by Wait from the file "stderr", whereas `out` is filled by Run or RunPiped, which
    // know where standard output went.
    std::string err;
};

class EndToEndTest : public ::testing::Test {
protected:
    const std::string m_demo = FFS_DEMO_DIR;
    const std::string m_library = m_demo + "/Demo.clb";
    const std::string m_config = m_demo + "/DataSources.xml";
    ffstest::TempDir m_temp;
    std::string m_errName = "stderr";  // the file in m_temp that takes the child's error output

    // Start starts the program with `args`, standard output going to `out` (closed here), errors to
    // the file "stderr" and no input; `inChild` runs in the child just before the program. Gives the
    // child's process id (negative on failure).
    pid_t Start(const std::vector<std::string>& args, int out, int unused = -1,
                const std::function<void()>& inChild = {}) const {
        std::vector<char*> argv;
        std::string program = FFS_TOOL_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies(args);
        for (std::string& arg : copies) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string errPath = m_temp.File(m_errName);
        const std::string cacheHome = m_temp.File("cache");
        const pid_t child = ::fork();
        if (child == 0) {
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = ::open("/dev/null", O_RDONLY);
            if (out < 0 || err < 0 || in < 0) ::_exit(126);
            if (unused >= 0) ::close(unused);
            // The index of rows goes to the test's own cache folder, never the user's.
            ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (inChild) inChild();
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (out >= 0) ::close(out);
        return child;
    }

    // Wait waits for the child and gives its exit status and error output.
    SToolRun Wait(pid_t child) const {
        SToolRun run;
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.err = ffstest::ReadFile(m_temp.File(m_errName));
        return run;
    }

    // Run runs the program with `args`, its output streams going to files, and waits for it.
    // Standard output goes to `device` instead when one is given (and is then not read back).
    SToolRun Run(const std::vector<std::string>& args, const char* device = nullptr,
                 const std::function<void()>& inChild = {}) const {
        const std::string outPath = device ? device : m_temp.File("stdout");
        SToolRun run =
            Wait(Start(args, ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), -1, inChild));
        if (device == nullptr) run.out = ffstest::ReadFile(outPath);
        return run;
    }

    // RunPiped runs the program with standard output into a pipe that nobody reads until the first
    // bytes arrived; then calls `meanwhile` and reads the rest. So a program that writes rows as it
    // finds them is held in its search by the full pipe while `meanwhile` runs.
    SToolRun RunPiped(const std::vector<std::string>& args, const std::function<void()>& meanwhile) const {
        // fds[0] is the end to read from and fds[1] the end to write to.
        int fds[2];
        if (::pipe(fds) != 0) return {};
        // Start closes fds[1] in this process and fds[0] in the child, so afterwards each side
        // holds just the end it uses.
        const pid_t child = Start(args, fds[1], fds[0]);
        // Waits for the first output without taking it out of the pipe. A child that ends without
        // output also wakes the poll, through the hang-up, and after 60000 milliseconds the test
        // goes on in any case instead of hanging here.
        pollfd ready{fds[0], POLLIN, 0};
        ::poll(&ready, 1, 60000);
        // Nothing has been read yet, so the child can get no further than the pipe's capacity and
        // its own buffers allow. What `meanwhile` changes on disk is therefore in place before a
        // stalled program moves on.
        meanwhile();
        std::string out;
        char buffer[65536];
        // read gives 0 once the child has closed its end and the pipe is drained, and a negative
        // value on an error; both end the loop. Each call may give less than a full buffer, so
        // exactly `got` bytes are added.
        for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, got);
        ::close(fds[0]);
        // The wait has to follow the reading. A child still blocked on a full pipe would not exit,
        // and waitpid would then wait without end.
        SToolRun run = Wait(child);
        run.out = out;
        return run;
    }

    // CopyDemo copies the demo library into the test's folder, so that a test may damage it.
    std::string CopyDemo() const {
        const std::string target = m_temp.File("demo");
        ffstest::CopyFolder(m_demo, target);
        return target;
    }

    // AddSymbolPartitions lists further symbol partitions in the default scheme of the library
    // copied to `copy`, each with one symbol file whose description is `description`.
    void AddSymbolPartitions(const std::string& copy, const std::vector<std::string>& names,
                             const std::string& description) const {
        // Collects the statements for all names, so that the library file is opened and changed
        // once after the loop.
        std::string sql;
        for (const std::string& name : names) {
            // Turns the name into an SQL string literal, doubling each single quote: a'b becomes
            // 'a''b'. Double quotes, line breaks and control characters need no change inside such
            // a literal.
            std::string literal = "'";
            for (char c : name) literal += c == '\'' ? std::string("''") : std::string(1, c);
            literal += "'";
            // The second statement must directly follow the first, because last_insert_rowid()
            // refers to the partition just inserted. The new position is the highest one in the
            // scheme plus one, so partitions come after the existing ones, in the order of
            // `names`.
            sql += "INSERT INTO lib_partitions(name, type, listed_name) VALUES (" + literal + ", 13, " +
                   literal +
                   ");\n"
                   "INSERT INTO lib_scheme_partitions SELECT s.id, (SELECT max(position) + 1 FROM "
                   "lib_scheme_partitions WHERE scheme_id = s.id), last_insert_rowid() FROM lib_schemes s "
                   "WHERE s.is_default <> 0;\n";
            // Written under "demo/" in m_temp and not under `copy`, so `copy` has to be the folder
            // that CopyDemo made. The partition name serves as the folder name too, and the file
            // name x.1 is why searches show such a symbol as "Greek:x.1". The description must not
            // contain a line break, as it fills the rest of one line.
            m_temp.Write("demo/SymbolLibs/" + name + "/sym/x.1",
                         "V 54\nK 1 x\nU 0 0 10 0 3 0 Description=" + description + "\n");
        }
        // The script runs on the existing library file.
        ffstest::MakeSqliteFile(copy + "/Demo.clb", sql);
    }
};

// Checks which data sources belong to a scheme and how --ds narrows them. The comparisons cover
// the whole output, so order, padding and header are fixed as well.
TEST_F(EndToEndTest, ListsTheDataSourcesOfTheDefaultSchemeOrAnother) {
    const SToolRun all = Run({"list", "--library", m_library});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out,
              "TYPE     DATA SOURCE\n"
              "Parts    Capacitors\n"
              "Parts    ICs\n"
              "Parts    Resistors\n"
              "Symbols  Analog\n"
              "Symbols  Digital\n"
              "Symbols  Discrete\n");
    EXPECT_THAT(all.err, IsEmpty());

    // "discrete" finds Discrete in spite of its case, and "Parts:ICs" selects by type and name.
    // The output keeps the order of the list and not that of the options, so ICs comes first.
    const SToolRun named = Run({"list", "--library", m_library, "--ds", "discrete", "--ds", "Parts:ICs"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, "TYPE     DATA SOURCE\nParts    ICs\nSymbols  Discrete\n");

    // Another scheme replaces the default one and is not added to it: ICs, Analog and Digital are
    // gone here.
    const SToolRun passives = Run({"list", "--library", m_library, "--scheme", "passives"});
    EXPECT_EQ(passives.status, 0);
    EXPECT_EQ(passives.out,
              "TYPE     DATA SOURCE\n"
              "Parts    Capacitors\n"
              "Parts    Resistors\n"
              "Symbols  Discrete\n");
}

// The term is "10K" and the cells hold "10k", so this also covers matching without regard to case.
// Five data sources have no match and get no section, yet their rows count in the total of 19.
TEST_F(EndToEndTest, SearchesEveryDataSourceIntoATable) {
    const SToolRun run = Run({"search", "--library", m_library, "10K"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "Parts:Resistors: 2 of 4 rows\n"
              "Part Label  Part Name        Part Number   Symbol          Value\n"
              "----------  ---------------  ------------  --------------  -----\n"
              "R 10k 0402  RC0402FR-0710KL  RES-0402-10K  Discrete:res.1  10k\n"
              "R 10k 0603  RC0603FR-0710KL  RES-0603-10K  Discrete:res.1  10k\n"
              "\n"
              "2 rows found in 6 data sources (19 rows searched)\n");
    // Not a terminal: no progress line.
    EXPECT_THAT(run.err, IsEmpty());
}

// Without a term every row of the data source is written. The header follows the configured
// columns, and "parts:ics" comes out in its listed spelling, "Parts,ICs". A part with two symbols
// has them in one cell, joined by "; ".
TEST_F(EndToEndTest, WritesTheConfiguredColumnsAsCsv) {
    const SToolRun run = Run({"search", "--library", m_library, "--config", m_config, "--ds", "parts:ics",
                              "--format", "csv", "--no-progress"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.out,
        "Data Source Type,Data Source,Part Number,Description,Package,Part Name,Symbol\n"
        "Parts,ICs,IC-74HC00-SOIC,Quad 2-input NAND gate,SOIC-14,74HC00D,Digital:74hc00.1; Digital:74hc00.2\n"
        "Parts,ICs,IC-74HC595-TSSOP,8-bit shift register with output latches,TSSOP-16,74HC595PW,"
        "Digital:74hc595.1\n"
        "Parts,ICs,IC-LM358-SOIC,Dual operational amplifier,SOIC-8,LM358DR,Analog:lm358.1\n"
        "Parts,ICs,IC-LM7805-TO220,Positive voltage regulator 5 V 1 A,TO-220,LM7805CT,Analog:lm7805.1\n");
}

// Symbols are an array even when there is just one, so a reader of the JSON need not handle two
// shapes. One query also finds rows of both types, whose placeInfo differs: Cell and Part appear
// for the part and not for the symbols.
TEST_F(EndToEndTest, WritesRowsAsJsonWithListsAndPlaceInformation) {
    // Words must all match, in any loaded column: "nand" and "gate" in the description.
    const SToolRun run =
        Run({"search", "--library", m_library, "--config", m_config, "--format", "json", "NAND", "gate"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.out,
        "[\n"
        "  {\"type\": \"Parts\", \"dataSource\": \"ICs\", \"cells\": {\"Part Number\": \"IC-74HC00-SOIC\", "
        "\"Description\": \"Quad 2-input NAND gate\", \"Package\": \"SOIC-14\", \"Part Name\": \"74HC00D\", "
        "\"Symbol\": [\"Digital:74hc00.1\", \"Digital:74hc00.2\"]}, \"placeInfo\": {\"Cell\": \"Cell\", "
        "\"DSName\": \"ICs\", \"DSType\": \"Parts\", \"Part\": \"Part Number\", \"Symbol\": \"Symbol\"}},\n"
        "  {\"type\": \"Symbols\", \"dataSource\": \"Digital\", \"cells\": {\"Symbol\": "
        "[\"Digital:74hc00.1\"], "
        "\"Description\": \"Quad 2-input NAND gate, one gate per symbol\", \"Type\": \"Logic\"}, "
        "\"placeInfo\": {\"DSName\": \"Digital\", \"DSType\": \"Symbols\", \"Symbol\": \"Symbol\"}},\n"
        "  {\"type\": \"Symbols\", \"dataSource\": \"Digital\", \"cells\": {\"Symbol\": "
        "[\"Digital:74hc00.2\"], "
        "\"Description\": \"Quad 2-input NAND gate, power pins only\", \"Type\": \"Logic\"}, "
        "\"placeInfo\": {\"DSName\": \"Digital\", \"DSType\": \"Symbols\", \"Symbol\": \"Symbol\"}}\n"
        "]\n");

    // Finding nothing gives status 1, which differs from the 2 of an error, and the output is
    // still a complete JSON document.
    const SToolRun none = Run({"search", "--library", m_library, "--format", "json", "no-such-thing"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "[]\n");
}

// The two lists of the output are independent. Partition is configured but not found as a column,
// while Duplicated and PlaceInfo are found without being configured. "-" stands for a property
// with no flags.
TEST_F(EndToEndTest, ShowsConfigurationAndFoundColumns) {
    const SToolRun run = Run({"show", "--library", m_library, "--config", m_config, "Symbols:Discrete"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "Symbols:Discrete\n"
              "  symbol column: Symbol\n"
              "  configuration:\n"
              "    PROPERTY                     FLAGS\n"
              "    Description                  annotate load\n"
              "    Partition                    -\n"
              "    Pins                         preset\n"
              "    Reference Designator Prefix  preset\n"
              "    Symbol                       load symbolColumn keyColumn\n"
              "    Type                         load\n"
              "  columns (found by searching 3 rows):\n"
              "    NAME                         KIND\n"
              "    Description                  property\n"
              "    Duplicated                   property\n"
              "    Pins                         property\n"
              "    PlaceInfo                    place information\n"
              "    Reference Designator Prefix  property\n"
              "    Symbol                       property\n"
              "    Type                         property\n");

    // Without a configuration file a parts data source gets the built-in defaults and the library
    // properties that come from the parts database (Manufacturer does not).
    const SToolRun parts = Run({"show", "--library", m_library, "Resistors"});
    // These lines are checked one by one with their leading spaces and padding, so a flag added to
    // or lost from one of the three properties fails the test.
    EXPECT_EQ(parts.status, 0);
    EXPECT_THAT(parts.out, HasSubstr("    Part Number                  annotate load\n"));
    EXPECT_THAT(parts.out, HasSubstr("    Tolerance                    annotate\n"));
    EXPECT_THAT(parts.out, HasSubstr("    Manufacturer                 -\n"));
}

// The timings go to standard error, which keeps the CSV on standard output usable.
TEST_F(EndToEndTest, PrintsTimingsOnRequest) {
    const SToolRun run =
        Run({"search", "--library", m_library, "--ds", "Resistors", "--timings", "--format", "csv"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.err, HasSubstr("timings:\n"));
    // The 4 equals the number of rows in Resistors, the "of 4 rows" in the table test. The space
    // at the end of the pattern keeps 40 or 41 from matching, and " +" allows for the padding of
    // the columns.
    EXPECT_THAT(run.err, ::testing::ContainsRegex("CPdbDataProvider +GetNext +4 "));
    EXPECT_THAT(run.err, ::testing::ContainsRegex("SymbolNamesCacheBuilderSQL +Build +1 "));
}

TEST_F(EndToEndTest, RefusesWrongCommandLinesAndUnusableLibraries) {
    const std::string notALibrary = m_temp.Write("notes.clb", "not a library\n");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"search", "--library", m_library, "--frobnicate"}, 2, "ffsearch: unknown option '--frobnicate'\n"},
        {{"search", "--library", m_library, "--format", "xml"},
         2,
         "unknown format 'xml' (table, csv, json or jsonl)"},
        {{"search", "--format", "csv"}, 2, "option --library LIBRARY is required"},
        {{"search", "--library"}, 2, "option --library needs a value"},
        {{"find", "--library", m_library}, 2, "unknown command 'find'"},
        {{}, 2, "no command given"},
        {{"search", "--library", m_temp.File("missing.clb")}, 2, "': no such file\n"},
        {{"list", "--library", notALibrary}, 2, "': not a central library\n"},
        {{"list", "--library", m_demo}, 2, "': not a regular file\n"},
        {{"list", "--library", m_library, "--scheme", "Nope"},
         2,
         "has no search scheme 'Nope' (see: ffsearch list --schemes)\n"},
        {{"search", "--library", m_library, "--ds", "Resistors", "--ds", "Inductors"},
         2,
         "ffsearch: unknown data source 'Inductors' (see: ffsearch list)\n"},
        {{"show", "--library", m_library, "Symbols:Resistors"}, 2, "unknown data source 'Symbols:Resistors'"},
        {{"search", "--library", m_library, "--help=yes"}, 2, "option --help takes no value"},
        {{"search", "--library", m_library, "-12V"},
         2,
         "ffsearch: unknown option '-12V'; a search term that begins with '-' goes after -e or -- (-e "
         "-12V)\n"},
        {{"help", "list", "search"}, 2, "ffsearch: help takes one command name; 'search' is one too many\n"},
        {{"search", "--library", m_library, "--max-width", "99999999999"},
         2,
         "ffsearch: option --max-width needs a number from 4 to 999999, not '99999999999'\n"},
        {{"search", "--library", m_library, "--columns", "Part Number,Vaule", "10k"},
         2,
         "ffsearch: unknown column 'Vaule' (known: "},
        // Files that the options name must be usable; the library would fall back without a word.
        {{"list", "--library", m_library, "--search-db", m_temp.File("missing.db")},
         2,
         "ffsearch: cannot open the search database '" + m_temp.File("missing.db") + "': no such file\n"},
        {{"list", "--library", m_library, "--config", m_temp.File("missing.xml")},
         2,
         "ffsearch: cannot use the configuration file '" + m_temp.File("missing.xml") + "': no such file\n"},
        {{"list", "--library", m_library, "--config", m_demo}, 2, "library': not a regular file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const SToolRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        // One clear message: no warnings of providers made for a file that cannot be used, and no
        // messages of the XML parser.
        EXPECT_THAT(run.err, Not(HasSubstr("warning")));
        EXPECT_THAT(run.err, Not(HasSubstr("parser error")));
        // Nothing is written before the command line, the library and the columns are known good.
        EXPECT_THAT(run.out, IsEmpty());
    }
}

// On /dev/full every write fails as if the disk were full. Such a failure may show only when
// buffered output is flushed at the end, so a program that ignored it there would exit with 0 and
// lose its output unnoticed.
TEST_F(EndToEndTest, ReportsOutputThatCannotBeWritten) {
    const SToolRun run = Run({"list", "--library", m_library}, "/dev/full");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "ffsearch: cannot write to standard output\n");
}

// Takes three awkward names through list, selection, CSV and JSON: one that looks like a type
// prefix, one with a comma and quotes, and one with a line break. Each format has its own way to
// keep such a value in one piece.
TEST_F(EndToEndTest, FindsAndWritesDataSourcesWithUnusualNames) {
    const std::string copy = CopyDemo();
    AddSymbolPartitions(copy, {"Parts:Old", "Odd, \"q\" name", "Two\nLines"}, "say \"hi\", twice");
    const std::string library = copy + "/Demo.clb";

    // Every name stays on its line of the list.
    const SToolRun list = Run({"list", "--library", library});
    // In the list the line break of "Two\nLines" is shown as a space, for people. The formats for
    // programs below keep the real character.
    EXPECT_EQ(list.status, 0);
    EXPECT_THAT(list.out, HasSubstr("Symbols  Discrete\n"
                                    "Symbols  Odd, \"q\" name\n"
                                    "Symbols  Parts:Old\n"
                                    "Symbols  Two Lines\n"));

    // A name that begins like a type prefix is found by its listed name as well.
    const std::vector<std::string> search = {
        "search",          "--library", library,      "--ds",      "Parts:Old",         "--ds",
        "odd, \"Q\" name", "--ds",      "Two\nLines", "--columns", "Symbol,Description"};
    // Both formats start from the same search, so a difference between the outputs comes from the
    // writer and not from the query.
    std::vector<std::string> csv = search;
    csv.insert(csv.end(), {"--format", "csv"});
    const SToolRun csvRun = Run(csv);
    EXPECT_EQ(csvRun.status, 0);
    // A value with a comma, a quote or a line break is put in quotes, and quotes inside it are
    // doubled: Odd, "q" name becomes "Odd, ""q"" name". Parts:Old needs none of this and stays
    // bare. The line break remains inside the quotes, so this record covers three lines of text.
    EXPECT_EQ(csvRun.out,
              "Data Source Type,Data Source,Symbol,Description\n"
              "Symbols,\"Odd, \"\"q\"\" name\",\"Odd, \"\"q\"\" name:x.1\",\"say \"\"hi\"\", twice\"\n"
              "Symbols,Parts:Old,Parts:Old:x.1,\"say \"\"hi\"\", twice\"\n"
              "Symbols,\"Two\nLines\",\"Two\nLines:x.1\",\"say \"\"hi\"\", twice\"\n");
    EXPECT_THAT(csvRun.err, IsEmpty());

    std::vector<std::string> json = search;
    json.insert(json.end(), {"--format", "json"});
    const SToolRun jsonRun = Run(json);
    EXPECT_EQ(jsonRun.status, 0);
    // The line break is written as the two characters \n and the quotes as \", which JSON
    // requires. The closing bracket in the expected text shows that Two\nLines is the last row.
    EXPECT_THAT(
        jsonRun.out,
        HasSubstr("{\"type\": \"Symbols\", \"dataSource\": \"Two\\nLines\", \"cells\": {\"Symbol\": "
                  "[\"Two\\nLines:x.1\"], \"Description\": \"say \\\"hi\\\", twice\"}, \"placeInfo\": "
                  "{\"DSName\": \"Two\\nLines\", \"DSType\": \"Symbols\", \"Symbol\": \"Symbol\"}}\n]\n"));
}

TEST_F(EndToEndTest, HelpAndVersionGoToStandardOutput) {
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"help"}, "usage: ffsearch COMMAND --library LIBRARY"},
        {{"--help"}, "Exit status: 0 done (search: at least one row found; check: no error found), 1"},
        {{"check", "--help"}, "usage: ffsearch check --library LIBRARY"},
        {{"help", "search"},
         "usage: ffsearch search --library LIBRARY [OPTION]... [QUERY]... [--] [TERM]..."},
        {{"search", "--help"}, "  -w, --word            a term matches only as a whole word"},
        {{"list", "-h"}, "usage: ffsearch list --library LIBRARY"},
        {{"show", "--help"}, "  -f, --format FORMAT   the output format: table (default), csv, json"},
        {{"help", "help"}, "usage: ffsearch help [COMMAND]"},
        {{"--version"}, "ffsearch 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const SToolRun run = Run(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.out, HasSubstr(c.text));
        EXPECT_THAT(run.err, IsEmpty());
    }
}

// The damage adds up in one copy, so the order of the steps matters. The library file itself is
// cut last, since the earlier runs need it whole.
TEST_F(EndToEndTest, DamagedLibraryFilesAreReportedOrLeftOut) {
    const std::string copy = CopyDemo();

    // A parts database that is gone leaves its partition out; the rest is searched.
    boost::filesystem::remove(copy + "/Resistors.pdb");
    // Status 0 although a partition is missing: for list a lost parts database is not an error of
    // the command.
    const SToolRun list = Run({"list", "--library", copy + "/Demo.clb"});
    EXPECT_EQ(list.status, 0);
    EXPECT_THAT(list.out, Not(HasSubstr("Resistors")));
    EXPECT_THAT(list.out, HasSubstr("Parts    Capacitors\n"));

    // Without the search database the part's symbols cannot be completed: the cell stays empty and
    // the host warns once, naming the file in words for people.
    boost::filesystem::remove(copy + "/search.db");
    // The search is limited to ICs, which still has its parts database, so the missing search
    // database is the fault under test.
    const SToolRun search = Run({"search", "--library", copy + "/Demo.clb", "--ds", "ICs", "--format", "csv",
                                 "--columns", "Part Number,Symbol", "LM358"});
    // A row was found, so the status is 0 in spite of the warning. The cell after the part number
    // is empty.
    EXPECT_EQ(search.status, 0);
    EXPECT_EQ(search.out, "Data Source Type,Data Source,Part Number,Symbol\nParts,ICs,IC-LM358-SOIC,\n");
    EXPECT_THAT(search.err,
                HasSubstr("ffsearch: warning: " + copy + "/search.db: the search database is missing\n"));
    // An internal class name in a message would not help the user, so its absence is checked too.
    EXPECT_THAT(search.err, Not(HasSubstr("SymbolNamesCacheBuilderSQL")));

    // A library file cut in half no longer opens.
    const std::string bytes = ffstest::ReadFile(copy + "/Demo.clb");
    // This path and `copy` lead to the same file. The first half is kept, so the beginning of the
    // file is intact and the damage is in what is missing after it.
    m_temp.Write("demo/Demo.clb", bytes.substr(0, bytes.size() / 2));
    const SToolRun truncated = Run({"list", "--library", copy + "/Demo.clb"});
    EXPECT_EQ(truncated.status, 2);
    EXPECT_THAT(truncated.err, HasSubstr("not a central library"));
}

TEST_F(EndToEndTest, CheckReportsEachFaultWithItsFileAndExitStatus) {
    const SToolRun sound = Run({"check", "--library", m_library, "--config", m_config});
    EXPECT_EQ(sound.status, 0);
    EXPECT_EQ(sound.out, m_library + ": 0 errors, 0 warnings\n");
    EXPECT_THAT(sound.err, IsEmpty());

    const std::string copy = CopyDemo();
    boost::filesystem::remove_all(copy + "/SymbolLibs/Analog");
    m_temp.Write("demo/SymbolLibs/Digital/sym/74hc00.1", "V 54\nU 1 2 3\n");
    m_temp.Write("demo/Capacitors.pdb", "not a database\n");
    const SToolRun broken = Run({"check", "--library", copy + "/Demo.clb"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_THAT(broken.out, HasSubstr(copy + "/Capacitors.pdb: error: the parts database of partition "
                                             "'Capacitors' is not an SQLite database"));
    EXPECT_THAT(
        broken.out,
        HasSubstr(copy + "/SymbolLibs/Analog: error: the folder of symbol partition 'Analog' is missing\n"));
    EXPECT_THAT(broken.out, HasSubstr(copy + "/SymbolLibs/Digital/sym/74hc00.1:2: error: property line with "
                                             "fewer than seven fields is not read\n"));
    EXPECT_THAT(broken.out, HasSubstr("/Demo.clb: 3 errors, 0 warnings\n"));
    EXPECT_THAT(broken.err, IsEmpty());

    // A search warns of the partitions it cannot read and goes on with the others; their rows are
    // written, and the status says that the search is incomplete.
    const SToolRun search = Run({"search", "--library", copy + "/Demo.clb", "10k"});
    EXPECT_EQ(search.status, 2);
    EXPECT_THAT(search.out, HasSubstr("RES-0402-10K"));
    EXPECT_EQ(search.err,
              "ffsearch: warning: " + copy +
                  "/Capacitors.pdb: the parts database of partition 'Capacitors' is not an SQLite "
                  "database (open: file is not a database)\n"
                  "ffsearch: warning: " +
                  copy + "/SymbolLibs/Analog: the folder of symbol partition 'Analog' is missing\n"
                  "ffsearch: could not search Parts:Capacitors, Symbols:Analog\n");

    const SToolRun missing = Run({"check", "--library", m_temp.File("none.clb")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err,
              "ffsearch: cannot check: the central library '" + m_temp.File("none.clb") + "' is missing\n");
}

// Uses the short options -l, -f, -o and -d, which the tests above spell out, and compares a search
// in all columns with one in the loaded columns.
TEST_F(EndToEndTest, FindsWordsInEveryColumnUnlessOnlyLoadedOnesAreAsked) {
    // The manufacturer is a column of the parts that the built-in defaults do not load.
    const std::vector<std::string> search = {"search", "-l", m_library, "-f", "csv", "-o", "Part Number"};
    std::vector<std::string> any = search, loaded = search;
    any.push_back("murata");
    // The same term now finds nothing, because the manufacturer's name stands in a column that is
    // not loaded.
    loaded.insert(loaded.end(), {"--loaded", "murata"});
    const SToolRun anyRun = Run(any);
    EXPECT_EQ(anyRun.status, 0);
    EXPECT_EQ(anyRun.out,
              "Data Source Type,Data Source,Part Number\n"
              "Parts,Capacitors,CAP-0402-100N\n"
              "Parts,Capacitors,CAP-0805-10U\n");
    const SToolRun loadedRun = Run(loaded);
    EXPECT_EQ(loadedRun.status, 1);
    // The CSV header is written even when no row follows, so a reader still gets the column names.
    EXPECT_EQ(loadedRun.out, "Data Source Type,Data Source,Part Number\n");

    // A column named in --columns is searched by default too, and a name is known in any case.
    const SToolRun shown = Run({"search", "-l", m_library, "-f", "csv", "--no-header", "-o",
                                "part number,MANUFACTURER", "-d", "Capacitors", "panasonic"});
    // The column is asked for as MANUFACTURER and its value is shown. With --no-header the row is
    // the entire output.
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, "Parts,Capacitors,CAP-ELEC-100U,Panasonic\n");
}

// Fixes the exact output of list, show and search in a range of formats, so a change of layout
// that could break scripts is noticed.
TEST_F(EndToEndTest, EveryCommandWritesEveryFormat) {
    const std::string lib = m_library;
    // Some details are easy to miss. A list of ICs alone has a type column just five wide, "Parts
    // ICs", while Symbols widens it to seven. A property without flags is an empty value in CSV
    // and an empty array in JSON. In the search table the description is cut to 37 characters plus
    // "...", 40 columns in all.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"list", "-l", lib, "-d", "ICs", "-d", "Analog", "-f", "csv"},
         "Data Source Type,Data Source\nParts,ICs\nSymbols,Analog\n"},
        {{"list", "-l", lib, "-d", "ICs", "-f", "csv", "--no-header"}, "Parts,ICs\n"},
        {{"list", "-l", lib, "-d", "ICs", "-d", "Analog", "-f", "json"},
         "[\n  {\"type\": \"Parts\", \"dataSource\": \"ICs\"},\n"
         "  {\"type\": \"Symbols\", \"dataSource\": \"Analog\"}\n]\n"},
        {{"list", "-l", lib, "-d", "ICs", "-d", "Analog", "-f", "jsonl"},
         "{\"type\": \"Parts\", \"dataSource\": \"ICs\"}\n{\"type\": \"Symbols\", \"dataSource\": "
         "\"Analog\"}\n"},
        {{"list", "-l", lib, "-d", "ICs", "--no-header"}, "Parts  ICs\n"},
        {{"show", "-l", lib, "-c", m_config, "-f", "csv", "Analog"},
         "Data Source Type,Data Source,Section,Name,Value\n"
         "Symbols,Analog,symbol column,Symbol,\n"
         "Symbols,Analog,property,Description,annotate load\n"
         "Symbols,Analog,property,Gates,preset\n"
         "Symbols,Analog,property,Partition,\n"
         "Symbols,Analog,property,Pins,preset\n"
         "Symbols,Analog,property,Reference Designator Prefix,preset\n"
         "Symbols,Analog,property,Symbol,load symbolColumn keyColumn\n"
         "Symbols,Analog,property,Type,load\n"
         "Symbols,Analog,column,Description,property\n"
         "Symbols,Analog,column,Duplicated,property\n"
         "Symbols,Analog,column,Gates,property\n"
         "Symbols,Analog,column,Pins,property\n"
         "Symbols,Analog,column,PlaceInfo,place information\n"
         "Symbols,Analog,column,Reference Designator Prefix,property\n"
         "Symbols,Analog,column,Symbol,property\n"
         "Symbols,Analog,column,Type,property\n"},
        {{"show", "-l", lib, "-c", m_config, "-f", "jsonl", "Analog"},
         "{\"type\": \"Symbols\", \"dataSource\": \"Analog\", \"symbolColumn\": \"Symbol\", "
         "\"rowsSearched\": 2, "
         "\"configuration\": {\"Description\": [\"annotate\", \"load\"], \"Gates\": [\"preset\"], "
         "\"Partition\": [], \"Pins\": "
         "[\"preset\"], \"Reference Designator Prefix\": [\"preset\"], \"Symbol\": [\"load\", "
         "\"symbolColumn\", "
         "\"keyColumn\"], \"Type\": [\"load\"]}, \"columns\": {\"Description\": \"property\", "
         "\"Duplicated\": "
         "\"property\", \"Gates\": \"property\", \"Pins\": \"property\", \"PlaceInfo\": \"place "
         "information\", \"Reference Designator "
         "Prefix\": \"property\", \"Symbol\": \"property\", \"Type\": \"property\"}}\n"},
        {{"search", "-l", lib, "-c", m_config, "-d", "Analog", "-f", "jsonl", "-w", "lm358"},
         "{\"type\": \"Symbols\", \"dataSource\": \"Analog\", \"cells\": {\"Symbol\": [\"Analog:lm358.1\"], "
         "\"Description\": \"Operational amplifier, one of two per package\", \"Type\": \"Analog\"}, "
         "\"placeInfo\": {\"DSName\": "
         "\"Analog\", \"DSType\": \"Symbols\", \"Symbol\": \"Symbol\"}}\n"},
        {{"search", "-l", lib, "-c", m_config, "-d", "Analog", "--no-header", "lm358"},
         "Symbols:Analog: 1 of 2 rows\n"
         "Analog:lm358.1  Operational amplifier, one of two per...  Analog\n"
         "\n"
         "1 row found in 1 data source (2 rows searched)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const SToolRun run = Run(c.args);
        EXPECT_EQ(run.status, 0);
        // The outputs are compared in full and not by fragments, so a missing line break at the
        // end fails as well.
        EXPECT_EQ(run.out, c.out);
        EXPECT_THAT(run.err, IsEmpty());
    }
    // show writes JSON as an array of the data sources' objects.
    const SToolRun json = Run({"show", "-l", lib, "-f", "json", "Analog", "Digital"});
    EXPECT_EQ(json.status, 0);
    // Start, separator and end are checked apart. Together they show one array with a comma
    // between the objects and none after the last one.
    EXPECT_THAT(json.out, ::testing::StartsWith("[\n  {\"type\": \"Symbols\", \"dataSource\": \"Analog\""));
    EXPECT_THAT(json.out, HasSubstr("}},\n  {\"type\": \"Symbols\", \"dataSource\": \"Digital\""));
    EXPECT_THAT(json.out, ::testing::EndsWith("}}\n]\n"));
}

// Each partition has one symbol, so the names of the partitions found tell exactly which texts a
// term matched.
TEST_F(EndToEndTest, MatchesAcrossCaseAndLookAlikeCharactersAndWholeWords) {
    const std::string copy = CopyDemo();
    // Greek mu and capital omega; then the micro sign and the ohm sign.
    AddSymbolPartitions(copy, {"Greek"},
                        "\xC3\x9C"
                        "bungen at 10 \xCE\xBC"
                        "A and 1 k\xCE\xA9");
    // These literals are split because a hex escape takes in every hex digit that follows: in
    // "\xB5A" the letter A would become part of the escape. The text uses the micro and ohm signs
    // where Greek has the letters mu and omega, and a capital letter where the search uses a small
    // one.
    AddSymbolPartitions(copy, {"Signs"},
                        "10 \xC2\xB5"
                        "A and 1 k\xE2\x84\xA6 ZER\xC3\x98");
    // Here -12V is followed by letters, so it matches as a part of the text but not as a whole
    // word. In Wide the same term stands alone.
    AddSymbolPartitions(copy, {"Rails"}, "-12VDC supply");
    AddSymbolPartitions(copy, {"Wide"}, "抵抗器 -12V rail");
    const std::string library = copy + "/Demo.clb";

    // The terms with mu, micro, ohm or omega must find both Greek and Signs, whichever form is
    // typed. A term that begins with "-" has to follow -e or --, as it is refused otherwise. An
    // empty `found` stands for no match.
    const struct {
        std::vector<std::string> terms;
        std::string found;  // the data sources with a matching row
    } cases[] = {
        {{"übungen"}, "Greek"},
        {{"ÜBUNGEN", "10"}, "Greek"},
        {{"zerø"}, "Signs"},
        {{"\xC2\xB5"
          "a"},
         "Greek Signs"},  // micro sign
        {{"\xCE\xBC"
          "A"},
         "Greek Signs"},                    // Greek mu
        {{"\xE2\x84\xA6"}, "Greek Signs"},  // ohm sign
        {{"\xCF\x89"}, "Greek Signs"},      // small omega
        {{"-e", "-12V"}, "Rails Wide"},
        {{"--", "-12v"}, "Rails Wide"},
        {{"-w", "-e", "-12V"}, "Wide"},
        {{"-w", "rail"}, "Wide"},
        {{"rail"}, "Rails Wide"},  // "Rails:x.1" in the symbol column
        {{"-w", "supp"}, ""},
        {{"抵抗"}, "Wide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.terms));
        std::vector<std::string> args = {"search", "-l",          library, "-d",    "Greek", "-d",
                                         "Signs",  "-d",          "Rails", "-d",    "Wide",  "-f",
                                         "csv",    "--no-header", "-o",    "Symbol"};
        // The terms go last, since a "--" among them ends the options and anything after it would
        // be read as a term.
        args.insert(args.end(), c.terms.begin(), c.terms.end());
        const SToolRun run = Run(args);
        std::string found;
        // The names are tried in alphabetical order, which is also how `found` is written in the
        // cases, so the order of the output has no influence.
        for (const char* name : {"Greek", "Rails", "Signs", "Wide"})
            if (run.out.find("Symbols," + std::string(name) + ",") != std::string::npos)
                found += (found.empty() ? "" : " ") + std::string(name);
        EXPECT_EQ(found, c.found);
        // Ties the status to the result: 1 for the case without a match and 0 for the rest.
        EXPECT_EQ(run.status, c.found.empty() ? 1 : 0);
    }

    // Wide characters take two columns, so the next column stays aligned.
    const SToolRun table =
        Run({"search", "-l", library, "-d", "Wide", "-d", "Rails", "-o", "Description,Symbol"});
    EXPECT_EQ(table.status, 0);
    // The description in Wide has 13 characters but takes 16 columns, three wide ones at two each
    // plus ten others, hence the 16 dashes. Counting characters or its 19 bytes would shift the
    // second column. Rails comes first although the options name Wide before it.
    EXPECT_EQ(table.out,
              "Symbols:Rails: 1 of 1 rows\n"
              "Description    Symbol\n"
              "-------------  ---------\n"
              "-12VDC supply  Rails:x.1\n"
              "\n"
              "Symbols:Wide: 1 of 1 rows\n"
              "Description       Symbol\n"
              "----------------  --------\n"
              "抵抗器 -12V rail  Wide:x.1\n"
              "\n"
              "2 rows found in 2 data sources (2 rows searched)\n");
}

// Sends control characters in by three ways, a partition name, a description and an option value,
// and looks at what comes out on both streams.
TEST_F(EndToEndTest, ControlCharactersFromFilesNeverReachTheTerminal) {
    const std::string copy = CopyDemo();
    // The name holds an ESC sequence, and the description holds a bell and the C1 control U+009B
    // in UTF-8, which some terminals treat like ESC and "[".
    AddSymbolPartitions(copy, {"Esc\x1b[2J"},
                        "bell\x07 csi\xC2\x9B"
                        "31m");
    const std::string library = copy + "/Demo.clb";
    const SToolRun list = Run({"list", "-l", library});
    // Only the control character is replaced. The harmless rest, "[2J", stays readable and shows
    // what was in the name.
    EXPECT_THAT(list.out, HasSubstr("Symbols  Esc\xEF\xBF\xBD[2J\n"));
    const SToolRun search = Run({"search", "-l", library, "-o", "Description", "bell"});
    EXPECT_THAT(search.out, HasSubstr("bell\xEF\xBF\xBD csi\xEF\xBF\xBD"
                                      "31m\n"));
    // Searches the whole output and not just the expected line, so a control character in a
    // heading or another cell is found too.
    EXPECT_EQ(search.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(search.out.find("\xC2\x9B"), std::string::npos);
    // Warnings are filtered too: here one that names the table of symbol names.
    const SToolRun warned = Run({"search", "-l", library, "-d", "ICs", "--table", "Sym\x1b[2Jx", "LM358"});
    // The search still succeeds, because the part number matches without the table of symbol
    // names. The odd table name comes back in the warning, which is why that text needs the
    // filter.
    EXPECT_EQ(warned.status, 0);
    EXPECT_THAT(warned.err, HasSubstr("no table 'Sym\xEF\xBF\xBD[2Jx'\n"));
    EXPECT_EQ(warned.err.find('\x1b'), std::string::npos);
}

TEST_F(EndToEndTest, RowsAreWrittenWhileLaterDataSourcesAreStillToBeSearched) {
    const std::string copy = CopyDemo();
    AddSymbolPartitions(copy, {"Big", "Last"}, "first file");
    // Far more output than a pipe holds, so a program that streams waits in Big's search.
    const std::string text(200, 'x');
    for (int i = 0; i < 2000; ++i)
        m_temp.Write("demo/SymbolLibs/Big/sym/s" + std::to_string(i) + ".1",
                     "V 54\nK 1 s\nU 0 0 10 0 3 0 Description=" + text + "\n");
    for (const char* format : {"csv", "json", "jsonl", "table"}) {
        SCOPED_TRACE(format);
        const std::string late = m_temp.File("demo/SymbolLibs/Last/sym/late.1");
        boost::filesystem::remove(late);
        // One after another: worker threads would search Last while Big's rows wait in the pipe.
        const SToolRun run =
            RunPiped({"search", "-l", copy + "/Demo.clb", "-d", "Big", "-d", "Last", "-f", format, "-o",
                      "Symbol,Description", "--no-progress", "-j", "1"},
                     [&] {
                         m_temp.Write("demo/SymbolLibs/Last/sym/late.1",
                                      "V 54\nK 1 late\nU 0 0 10 0 3 0 Description=written late\n");
                     });
        EXPECT_EQ(run.status, 0);
        // Last was searched after the first rows were out, so it found the file written meanwhile.
        EXPECT_THAT(run.out, HasSubstr("written late"));
        EXPECT_THAT(run.out, HasSubstr("Big:s1999.1"));
    }
}

// Values gives the third field of each CSV line of `out` ("TYPE,NAME,VALUE"), joined by " / ".
std::string Values(const std::string& out) {
    std::string values;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = out.substr(start, end - start);
        const std::size_t second = line.find(',', line.find(',') + 1);
        values += (values.empty() ? "" : " / ") + line.substr(second + 1);
    }
    return values;
}

TEST_F(EndToEndTest, TermsSkipTechnicalColumnsAndLinksUnlessAskedAndSayWhereTheyMatched) {
    const std::string copy = CopyDemo();
    AddSymbolPartitions(copy, {"Links"}, "https://example.com/lm358.pdf");
    const std::string library = copy + "/Demo.clb";
    const std::vector<std::string> parts = {"search", "-l",          library, "-f",
                                            "csv",    "--no-header", "-o",    "Part Number"};
    const struct {
        std::vector<std::string> args;
        std::string found;
    } cases[] = {
        {{"PWR"}, ""},  // pin types
        {{"Pins:PWR", "-d", "ICs"}, "IC-74HC00-SOIC / IC-74HC595-TSSOP / IC-LM358-SOIC / IC-LM7805-TO220"},
        {{"1700000100"}, ""},  // a timestamp
        {{"Timestamp:1700000100"}, "RES-0603-10K"},
        {{"http"}, ""},
        {{"pdf"}, ""},
        {{"Description:pdf"}, "(Links)"},                  // a named column is searched as it is
        {{"--loaded", "pdf", "-c", m_config}, "(Links)"},  // a loaded one as well
        {{"capacitor", "-d", "Capacitors"}, "CAP-0402-100N / CAP-0805-10U / CAP-ELEC-100U"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = parts;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SToolRun run = Run(args);
        EXPECT_EQ(run.status, c.found.empty() ? 1 : 0) << run.err;
        // The symbol row of Links has no part number.
        EXPECT_EQ(run.out == "Symbols,Links,\n" ? "(Links)" : Values(run.out), c.found);
    }
    // Every column, technical ones and links included, with --all-columns.
    for (const char* term : {"PWR", "1700000100", "http"}) {
        SCOPED_TRACE(term);
        EXPECT_EQ(Run({"search", "-l", library, "-a", "-f", "jsonl", term}).status, 0);
    }
    // A row found through a column it does not show says where.
    const SToolRun shown = Run({"search", "-l", library, "-f", "csv", "-o", "Part Number", "--show-match",
                                "-d", "Capacitors", "murata"});
    EXPECT_EQ(shown.out,
              "Data Source Type,Data Source,Part Number,Matched In\n"
              "Parts,Capacitors,CAP-0402-100N,Manufacturer\n"
              "Parts,Capacitors,CAP-0805-10U,Manufacturer\n");
}

TEST_F(EndToEndTest, WholeWordsEndAtUnderscoresAndBetweenNumbersAndLetters) {
    const std::string copy = CopyDemo();
    AddSymbolPartitions(copy, {"Crystals"}, "Crystal 32.768kHz 12.5pF");
    AddSymbolPartitions(copy, {"OpAmps"}, "Amplifier_Operational:LM358");
    AddSymbolPartitions(copy, {"Isolators"},
                        "Isolator \xCF\x80"
                        "120U30");
    const std::string library = copy + "/Demo.clb";
    const struct {
        std::vector<std::string> terms;
        std::string found;
    } cases[] = {
        {{"crystal", "32.768"}, "Crystals"},
        {{"khz"}, "Crystals"},
        {{"12.5"}, "Crystals"},
        {{"768k"}, ""},
        {{"amplifier"}, "OpAmps"},
        {{"operational"}, "OpAmps"},
        {{"amplifier_op"}, ""},
        {{"isolator", "\xCF\x80"}, "Isolators"},
        {{"u30"}, "Isolators"},
        {{"20u"}, ""},
        {{"U"}, "Isolators"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.terms));
        std::vector<std::string> args = {"search", "-l",          library, "-d",        "Crystals",
                                         "-d",     "OpAmps",      "-d",    "Isolators", "-f",
                                         "csv",    "--no-header", "-o",    "Symbol",    "-w"};
        args.insert(args.end(), c.terms.begin(), c.terms.end());
        const SToolRun run = Run(args);
        std::string found;
        for (const char* name : {"Crystals", "Isolators", "OpAmps"})
            if (run.out.find("Symbols," + std::string(name) + ",") != std::string::npos)
                found += (found.empty() ? "" : " ") + std::string(name);
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(EndToEndTest, QueriesCombineTermsAndCompareQuantitiesWhateverTheirSpelling) {
    const std::string copy = CopyDemo();
    AddSymbolPartitions(copy, {"Values"}, "no value");
    const char* const spellings[] = {"10k",
                                     "10K",
                                     "10 k\xCE\xA9",
                                     "10000",
                                     "4k7",
                                     "0.1uF",
                                     "100nF",
                                     "100 n",
                                     "1%",
                                     "\xC2\xB1"
                                     "5%",
                                     "3V3",
                                     "2R2",
                                     "16 V",
                                     "10k 1%"};
    int file = 0;
    for (const char* spelling : spellings)
        m_temp.Write("demo/SymbolLibs/Values/sym/v" + std::to_string(10 + file++) + ".1",  // in file order
                     std::string("V 54\nK 1 v\nU 0 0 10 0 3 0 Value=") + spelling + "\n");
    const std::string library = copy + "/Demo.clb";
    const struct {
        std::vector<std::string> query;
        std::string found;  // the Value cells of the rows found, in file order
    } cases[] = {
        {{"Value:=10k"}, "10k / 10K / 10 k\xCE\xA9 / 10000"},
        {{"Value:=10000\xCE\xA9"}, "10k / 10K / 10 k\xCE\xA9 / 10000"},
        {{"Value:>=9k"}, "10k / 10K / 10 k\xCE\xA9 / 10000"},
        {{"Value:>=1k\xCE\xA9"}, "10k / 10K / 10 k\xCE\xA9 / 10000 / 4k7"},  // not 16 V; no unit agrees
        {{"Value:=4.7k"}, "4k7"},
        {{"Value:4k..5k"}, "4k7"},
        {{"Value:=100n"}, "0.1uF / 100nF / 100 n"},
        {{"Value:=0.1u -Value:=\"100nF\""}, "0.1uF / 100 n"},
        {{"Value:..1%"}, "100 n / 1%"},
        {{"Value:<1%"}, "100 n"},
        {{"Value:>1%"},
         "10k / 10K / 10000 / 4k7 / \xC2\xB1"
         "5%"},
        {{"Value:=3.3V"}, "3V3"},
        {{"Value:=2.2ohm"}, "2R2"},
        {{"Value:>=10V"}, "10k / 10K / 10000 / 4k7 / 16 V"},
        {{"Value:>=10\xCE\xA9", "Value:<=1M"}, "10k / 10K / 10 k\xCE\xA9 / 10000 / 4k7"},
        {{"Value:=1"}, "1%"},
        {{"\"10k 1%\""}, "10k 1%"},
        {{"Value:=\"10K\""}, "10k / 10K"},
        {{"Value:10k", "OR", "Value:4k7"}, "10k / 10K / 4k7 / 10k 1%"},
        {{"Value:10k -Value:=10K"}, "10k 1%"},
        {{"Value:10k", "NOT", "\"10k 1%\"", "NOT", "Value:=\"10K\""}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.query));
        std::vector<std::string> args = {"search", "-l",  library,       "-d", "Values",
                                         "-f",     "csv", "--no-header", "-o", "Value"};
        args.insert(args.end(), c.query.begin(), c.query.end());
        const SToolRun run = Run(args);
        EXPECT_EQ(run.status, c.found.empty() ? 1 : 0) << run.err;
        EXPECT_EQ(Values(run.out), c.found);
    }
}

TEST_F(EndToEndTest, QueryFormsOnTheDemoAndTheirErrors) {
    const std::vector<std::string> search = {"search",      "-l",        m_library,     "-f", "csv",
                                             "--no-header", "-o",        "Part Number", "-d", "Capacitors",
                                             "-d",          "Resistors", "-d",          "ICs"};
    const struct {
        std::vector<std::string> query;
        std::string found;
    } cases[] = {
        {{"capacitor -electrolytic"}, "CAP-0402-100N / CAP-0805-10U"},
        {{"capacitor", "NOT", "electrolytic"}, "CAP-0402-100N / CAP-0805-10U"},
        {{"\"ceramic capacitor\""}, "CAP-0402-100N / CAP-0805-10U"},
        {{"Voltage:>=25V"}, "CAP-0805-10U / CAP-ELEC-100U"},
        {{"Voltage:>=25\xCE\xA9"}, ""},  // a resistance filter never matches a voltage
        {{"Tolerance:<=1%", "Value:=4k7"}, "RES-0603-4K7"},
        {{"\"Part Number\":=\"res-0805-100r\""}, "RES-0805-100R"},
        {{"Value:=100n", "OR", "Value:=10k"}, "CAP-0402-100N / RES-0402-10K / RES-0603-10K"},
        {{"-e", "Digital:74hc00.1", "-d", "ICs"}, "IC-74HC00-SOIC"},  // a literal term
        {{"--", "gate nand"}, ""},                                    // after "--" a phrase as it stands
        {{"gate nand"}, "IC-74HC00-SOIC"},                            // two words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.query));
        std::vector<std::string> args = search;
        args.insert(args.end(), c.query.begin(), c.query.end());
        const SToolRun run = Run(args);
        EXPECT_EQ(run.status, c.found.empty() ? 1 : 0) << run.err;
        EXPECT_EQ(Values(run.out), c.found);
    }
    const SToolRun wrong = Run({"search", "-l", m_library, "Value:>=9q"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_THAT(wrong.err, HasSubstr("ffsearch: wrong query: '9q' is not a quantity"));
    EXPECT_THAT(wrong.err, HasSubstr("\n  Value:>=9q\n          ^\n"));
    EXPECT_EQ(wrong.out, "");
    const SToolRun unknown = Run({"search", "-l", m_library, "Digital:74hc00"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_THAT(unknown.err, HasSubstr("ffsearch: unknown column 'Digital' in the query"));
}

TEST_F(EndToEndTest, SortsLimitsAndPicksDataSourcesByPatternAndType) {
    const std::vector<std::string> csv = {"search", "-l",          m_library,      "-f",
                                          "csv",    "--no-header", "--no-progress"};
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-d", "Resistors", "--sort", "Value", "-o", "Value"}, "100 / 4.7k / 10k / 10k"},
        {{"-d", "Resistors", "--sort", "-value", "-o", "Part Number"},
         "RES-0402-10K / RES-0603-10K / RES-0603-4K7 / RES-0805-100R"},  // the sort column need not be shown
        {{"-d", "Capacitors", "--sort", "Value", "-o", "Value"}, "100n / 10u / 100u"},
        {{"-d", "Parts:*", "-m", "1", "-o", "Part Number"}, "CAP-0402-100N / IC-74HC00-SOIC / RES-0402-10K"},
        {{"-d", "parts:RES*", "-d", "Cap?citors", "--limit", "4", "-o", "Part Number"},
         "CAP-0402-100N / CAP-0805-10U / CAP-ELEC-100U / RES-0402-10K"},
        {{"--type", "symbols", "--sort", "Symbol", "-m", "1", "-o", "Symbol"},
         "Analog:lm358.1 / Digital:74hc00.1 / Discrete:cap.1"},
        {{"-t", "parts", "-d", "Analog", "-d", "ICs", "--limit", "1", "-o", "Part Number"}, "IC-74HC00-SOIC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = csv;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SToolRun run = Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Values(run.out), c.out);
    }
    // The title and the summary count the rows written.
    const SToolRun table = Run({"search", "-l", m_library, "-d", "Res*", "-m", "2", "-o", "Part Number"});
    EXPECT_THAT(table.out, HasSubstr("Parts:Resistors: 2 of 2 rows\n"));
    EXPECT_THAT(table.out, HasSubstr("2 rows found in 1 data source (2 rows searched)\n"));
    const SToolRun unknown = Run({"search", "-l", m_library, "--sort", "Vaule"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_THAT(unknown.err, HasSubstr("ffsearch: unknown column 'Vaule' to sort by (known: "));
    EXPECT_EQ(Run({"search", "-l", m_library, "-d", "Nothing*"}).status, 2);

    // By relevance: a whole name first, then a whole word, then part of a word.
    const std::string copy = CopyDemo();
    AddSymbolPartitions(copy, {"Amps"}, "placeholder");
    m_temp.Write("demo/SymbolLibs/Amps/sym/lm3580.1", "V 54\nK 1 a\nU 0 0 10 0 3 0 Description=family\n");
    m_temp.Write("demo/SymbolLibs/Amps/sym/lm358.1", "V 54\nK 1 a\nU 0 0 10 0 3 0 Description=Dual op amp\n");
    m_temp.Write("demo/SymbolLibs/Amps/sym/opamp.1",
                 "V 54\nK 1 a\nU 0 0 10 0 3 0 Description=an LM358 twin\n");
    const std::vector<std::string> amps = {"search", "-l",  copy + "/Demo.clb", "-d", "Amps",
                                           "-f",     "csv", "--no-header",      "-o", "Symbol",
                                           "lm358"};
    EXPECT_EQ(Values(Run(amps).out), "Amps:lm358.1 / Amps:lm3580.1 / Amps:opamp.1");
    std::vector<std::string> ranked = amps;
    ranked.insert(ranked.end(), {"--sort", "relevance"});
    EXPECT_EQ(Values(Run(ranked).out), "Amps:lm358.1 / Amps:opamp.1 / Amps:lm3580.1");
}

}  // namespace

TEST_F(EndToEndTest, TakesTheEmptyTermAndNamesDataSourcesFoldedAsTermsAre) {
    // The empty term matches every row, as a plain argument and after -e.
    const SToolRun every = Run({"search", "-l", m_library, "-f", "csv"});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"search", "-l", m_library, "-f", "csv", "-e", ""},
          std::vector<std::string>{"search", "-l", m_library, "-f", "csv", ""}}) {
        const SToolRun run = Run(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, every.out);
    }

    const std::string copy = CopyDemo();
    AddSymbolPartitions(copy, {"Übungen"}, "Aufgabe");
    for (const char* name : {"übungen", "ÜBUNGEN", "Symbols:übungen"}) {
        SCOPED_TRACE(name);
        const SToolRun run = Run({"search", "-l", copy + "/Demo.clb", "-f", "csv", "--no-header", "-d", name,
                                  "-o", "Description"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "Symbols,Übungen,Aufgabe\n");
    }
}

// The bash completion that the build made, run by bash on a command line as the shell would
// split it, with the program on the PATH for the data sources.
TEST_F(EndToEndTest, CompletesCommandsOptionsFormatsAndDataSources) {
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
    const std::string copy = CopyDemo();
    AddSymbolPartitions(copy, {"Odd, \"q\" name"}, "x");
    const std::string library = copy + "/Demo.clb";
    const std::string program = FFS_TOOL_PATH;
    const std::string script = m_temp.Write(
        "complete.sh", "PATH=" + program.substr(0, program.rfind('/')) + ":$PATH\nsource " +
                           FFS_BASH_COMPLETION_PATH +
                           "\nCOMP_WORDS=(\"$@\")\nCOMP_CWORD=$(($# - 1))\n_ffsearch\nprintf '%s\\n' "
                           "\"${COMPREPLY[@]}\"\n");
    const auto complete = [&](std::vector<std::string> words) {
        words.insert(words.begin(), {"bash", script, "ffsearch"});
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string outPath = m_temp.File("completion");
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0) ::_exit(126);
            ::dup2(out, 1);
            ::execvp("bash", argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return ffstest::ReadFile(outPath);
    };
    const struct {
        std::vector<std::string> words;  // after "ffsearch", the last one being completed
        std::string reply;
    } cases[] = {
        {{""}, "list\nshow\nsearch\ncheck\ncopy\nhelp\n"},
        {{"-"}, "--help\n--version\n"},
        {{"help", "s"}, "show\nsearch\n"},
        {{"list", "--no"}, "--no-header\n--no-progress\n"},
        {{"search", "--a"}, "--all-columns\n"},
        {{"list", "--a"}, "\n"},  // a search option is not offered to list
        {{"search", "--format", "j"}, "json\njsonl\n"},
        {{"search", "-f", ""}, "table\ncsv\njson\njsonl\n"},
        {{"search", "--format", "=", "c"}, "csv\n"},   // '=' breaks words, as bash does by default
        {{"search", "--format=c"}, "--format=csv\n"},  // and as it does without '=' in COMP_WORDBREAKS
        {{"show", "-l", library, "D"}, "Digital\nDiscrete\n"},
        {{"search", "--library", "=", library, "-d", "R"}, "Resistors\n"},
        {{"search", "--library=" + library, "--ds", "=", "O"}, "Odd\\,\\ \\\"q\\\"\\ name\n"},
        {{"search", "-l", library, "-e", ""}, "\n"},
        {{"show", ""}, "\n"},  // no library yet: nothing to list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        EXPECT_EQ(complete(c.words), c.reply);
    }
}

// A table on a terminal fits the terminal's width, or COLUMNS when it holds a number, as ls does.
TEST_F(EndToEndTest, TablesOnATerminalFitItsWidthOrColumns) {
    const int probe = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (probe < 0) GTEST_SKIP() << "no pseudo-terminals here";
    ::close(probe);
    const auto widest = [&](unsigned short width, const char* columns) {
        winsize size{};
        size.ws_col = width;
        size.ws_row = 40;
        int master = -1;
        const std::string errPath = m_temp.File("stderr");
        std::string program = FFS_TOOL_PATH;
        std::vector<std::string> args = {program, "search", "-l", m_library, "-c", m_config, "gate"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
        if (child == 0) {
            columns != nullptr ? ::setenv("COLUMNS", columns, 1) : ::unsetenv("COLUMNS");
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0) ::_exit(126);
            ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        std::string out;
        char buffer[4096];
        for (ssize_t got; child > 0 && (got = ::read(master, buffer, sizeof buffer)) > 0;)
            out.append(buffer, got);
        int status = 0;
        if (child > 0) ::waitpid(child, &status, 0);
        if (master >= 0) ::close(master);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ffstest::ReadFile(errPath);
        std::size_t most = 0, lines = 0;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line); ++lines) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            most = std::max(most, line.size());
        }
        EXPECT_GT(lines, 3u) << out;
        return most;
    };
    EXPECT_GT(widest(200, nullptr), 60u);
    EXPECT_LE(widest(200, "60"), 60u);
    EXPECT_LE(widest(60, nullptr), 60u);
    EXPECT_LE(widest(60, "wide"), 60u);
}

// ---- the index of rows

// IndexedSearchTest runs searches twice over: through the index (as a user does) and with
// --no-index, and tells from --timings whether the providers were asked and the library opened.
class IndexedSearchTest : public EndToEndTest {
protected:
    // SearchBoth runs `args` (after "search") through whatever index there is and with --no-index,
    // expects the same output and status of both, and gives the first with whether it was a full
    // pass and whether it opened the library.
    struct SSearched {
        SToolRun run;
        bool fullPass = false;
        bool opened = false;
    };
    SSearched SearchBoth(const std::vector<std::string>& args) const {
        std::vector<std::string> indexed = {"search", "--timings"};
        indexed.insert(indexed.end(), args.begin(), args.end());
        std::vector<std::string> plain = {"search", "--no-index"};
        plain.insert(plain.end(), args.begin(), args.end());
        SSearched searched;
        searched.run = Run(indexed);
        const SToolRun reference = Run(plain);
        EXPECT_EQ(searched.run.out, reference.out);
        EXPECT_EQ(searched.run.status, reference.status);
        searched.fullPass = searched.run.err.find("GetNext") != std::string::npos;
        searched.opened = searched.run.err.find("OpenLibrary") != std::string::npos;
        // What the search says on its error stream, timings apart, is the same too.
        EXPECT_EQ(searched.run.err.substr(0, searched.run.err.find("timings:\n")), reference.err);
        return searched;
    }

    // IndexFiles gives the index files in the cache folder, Shards the shards they name, Others
    // every other file there.
    enum class EKind { Index, Shard, Other };
    std::vector<std::string> CacheFiles(EKind kind) const {
        namespace fs = boost::filesystem;
        static const std::regex kShard(".*\\.index\\.[0-9a-f-]+\\.[0-9]+");
        std::vector<std::string> files;
        const fs::path folder = m_temp.File("cache/ffsearch");
        if (fs::is_directory(folder))
            for (fs::directory_iterator it(folder), end; it != end; ++it) {
                const std::string name = it->path().string();
                const EKind is = it->path().extension() == ".index"   ? EKind::Index
                                 : std::regex_match(name, kShard) ? EKind::Shard
                                                                  : EKind::Other;
                if (is == kind) files.push_back(name);
            }
        std::sort(files.begin(), files.end());
        return files;
    }
    std::vector<std::string> IndexFiles() const { return CacheFiles(EKind::Index); }
    std::vector<std::string> Shards() const { return CacheFiles(EKind::Shard); }

    static std::string Flipped(std::string bytes, std::size_t at, char mask) {
        if (at < bytes.size()) bytes.replace(at, 1, 1, static_cast<char>(bytes.at(at) ^ mask));
        return bytes;
    }

    // Rewrite rewrites `path` in place with `bytes` (the same file, so the same inode).
    static void Rewrite(const std::string& path, const std::string& bytes) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
};

TEST_F(IndexedSearchTest, AFullPassMakesTheIndexThatAnswersTheNextSearchesAlike) {
    const std::string copy = CopyDemo();
    const std::string library = copy + "/Demo.clb", config = copy + "/DataSources.xml";
    EXPECT_TRUE(SearchBoth({"-l", library, "10k"}).fullPass);
    ASSERT_EQ(IndexFiles().size(), 1u);
    // Every form of the output, every way of matching and choosing, from the one index.
    const std::vector<std::vector<std::string>> searches = {
        {"10k"}, {"-f", "csv", "10k"}, {"-f", "json", "-a"}, {"-f", "jsonl", "-a", "res"},
        {"-w", "gate"}, {"NAND", "gate"}, {"-d", "Resistors", "-f", "csv", "-o", "Value,Part Number"},
        {"zzz-nothing"}, {"-e", ""}, {"übungen"}, {"-f", "jsonl", "a", "e"}, {"--max-width", "8", "op"},
        {"--show-match", "10k"}, {"--sort", "-Value", "res OR cap"}, {"--sort", "relevance", "gate"},
        {"NOT gate"}, {"Value:>=1k"}, {"-a", "-f", "jsonl", "--show-match", "=10k"}};
    for (const auto& search : searches) {
        std::vector<std::string> args = {"-l", library};
        args.insert(args.end(), search.begin(), search.end());
        SCOPED_TRACE(::testing::PrintToString(search));
        // The index answers alone: the library is not even opened.
        const SSearched searched = SearchBoth(args);
        EXPECT_FALSE(searched.fullPass);
        EXPECT_FALSE(searched.opened);
    }
    // A column that the index does not know opens the library, which tells; a data source that it
    // does not know is refused alike.
    EXPECT_TRUE(SearchBoth({"-l", library, "Nosuchcolumn:x"}).opened);
    EXPECT_EQ(SearchBoth({"-l", library, "-d", "Nothing like it"}).run.status, 2);
    // The configuration is a key of its own: a full pass first, then its index answers.
    EXPECT_TRUE(SearchBoth({"-l", library, "-c", config, "--loaded", "gate"}).fullPass);
    EXPECT_FALSE(SearchBoth({"-l", library, "-c", config, "-f", "csv", "gate"}).fullPass);
    EXPECT_EQ(IndexFiles().size(), 2u);
    // A column that no configuration names is looked for in the rows first, which no index serves.
    EXPECT_TRUE(SearchBoth({"-l", library, "-d", "Discrete", "-f", "csv", "-o", "Description"}).fullPass);
    // A row limit ends a search early: no index answers it, and it makes none.
    EXPECT_TRUE(SearchBoth({"-l", library, "-m", "1", "gate"}).fullPass);
    EXPECT_TRUE(SearchBoth({"-l", library, "--limit", "2", "--sort", "Value", "gate"}).fullPass);
    // --no-index neither reads nor makes one; --index-limit 0 keeps none; --map gives other rows.
    EXPECT_TRUE(SearchBoth({"-l", library, "-c", config, "--no-index", "gate"}).fullPass);
    EXPECT_TRUE(SearchBoth({"-l", library, "--map", "Type=Kind", "--index-limit", "0", "gate"}).fullPass);
    EXPECT_EQ(IndexFiles().size(), 2u);
    EXPECT_TRUE(SearchBoth({"-l", library, "--map", "Type=Kind", "gate"}).fullPass);
    EXPECT_FALSE(SearchBoth({"-l", library, "--map", "Type=Kind", "-f", "csv", "gate"}).fullPass);
    EXPECT_EQ(IndexFiles().size(), 3u);
}

// A library that warns as it opens is opened for every search, so that the warnings and the status
// stay; its index answers all the same.
TEST_F(IndexedSearchTest, ALibraryThatWarnsIsOpenedAndItsIndexAnswers) {
    const std::string copy = CopyDemo();
    boost::filesystem::remove_all(copy + "/SymbolLibs/Analog");
    const std::vector<std::string> search = {"-l", copy + "/Demo.clb", "-f", "csv", "gate"};
    const SSearched first = SearchBoth(search);
    EXPECT_TRUE(first.fullPass);
    EXPECT_THAT(first.run.err, HasSubstr("the folder of symbol partition 'Analog' is missing"));
    const SSearched again = SearchBoth(search);
    EXPECT_FALSE(again.fullPass);
    EXPECT_TRUE(again.opened);
    EXPECT_EQ(again.run.status, 2);
}

TEST_F(IndexedSearchTest, EachKindOfChangeMakesTheIndexStale) {
    const std::string copy = CopyDemo();
    const std::string library = copy + "/Demo.clb", config = copy + "/DataSources.xml";
    // Every row in the loaded columns, which the configuration names.
    const std::vector<std::string> search = {"-l", library, "-c", config, "-f", "csv"};
    struct SChange {
        const char* what;
        std::function<void()> apply;
    };
    const std::string symbol = copy + "/SymbolLibs/Discrete/sym/res.1";
    const std::vector<SChange> changes = {
        {"a symbol file edited in place, same size",
         [&] {
             std::string bytes = ffstest::ReadFile(symbol);
             bytes.replace(bytes.find("two terminals"), 13, "TWO TERMINALS");
             Rewrite(symbol, bytes);
         }},
        {"a symbol file added", [&] { m_temp.Write("demo/SymbolLibs/Analog/sym/new.1", "V 54\nK 1 new\nU 0 0 10 0 3 0 Description=Added\n"); }},
        {"a parts database replaced",
         [&] {
             const std::string other = copy + "/Capacitors.pdb.new";
             boost::filesystem::copy_file(copy + "/Resistors.pdb", other);
             ASSERT_EQ(std::rename(other.c_str(), (copy + "/Capacitors.pdb").c_str()), 0);
         }},
        {"the configuration changed",
         [&] {
             std::string bytes = ffstest::ReadFile(config);
             bytes.replace(bytes.find("name=\"Type\" load=\"1\""), 20, "name=\"Type\" load=\"0\"");
             Rewrite(config, bytes);
         }},
        {"the search database replaced", [&] { boost::filesystem::remove(copy + "/search.db"); }},
    };
    SearchBoth(search);
    for (const SChange& change : changes) {
        SCOPED_TRACE(change.what);
        const std::string before = SearchBoth(search).run.out;
        change.apply();
        const SSearched after = SearchBoth(search);
        EXPECT_TRUE(after.fullPass);
        EXPECT_NE(after.run.out, before);
        EXPECT_FALSE(SearchBoth(search).fullPass);
    }
}

TEST_F(IndexedSearchTest, ADamagedOrForeignIndexIsNeverTrustedAndIsMadeAgain) {
    const std::string copy = CopyDemo();
    const std::vector<std::string> search = {"-l", copy + "/Demo.clb", "-f", "jsonl", "-a"};
    SearchBoth(search);
    ASSERT_EQ(IndexFiles().size(), 1u);
    const std::string index = IndexFiles()[0];
    struct SDamage {
        const char* what;
        std::function<std::string(std::string)> apply;
    };
    // Damage makes a full pass answer and then a new index; a page that a search does not read
    // cannot mislead it, and the first search that reads it meets the damage before it writes a
    // row of that data source.
    const std::vector<SDamage> damages = {
        {"a flipped byte in the first page", [](std::string b) { return Flipped(b, 200, 0x20); }},
        {"a flipped byte in every page",
         [](std::string b) {
             for (std::size_t at = 1000; at < b.size(); at += 4096) b = Flipped(b, at, 0x01);
             return b;
         }},
        {"truncated to half", [](std::string b) { return b.substr(0, b.size() / 2); }},
        {"truncated by a page", [](std::string b) { return b.substr(0, b.size() - 4096); }},
        {"truncated within a page", [](std::string b) { return b.substr(0, b.size() - 1000); }},
        {"empty", [](std::string) { return std::string(); }},
        {"not a database", [](std::string b) { return std::string(b.size(), 'x'); }},
    };
    // The index file and each of its shards, damaged in turn.
    std::vector<std::string> files = {index};
    for (const std::string& shard : Shards()) files.push_back(shard);
    ASSERT_GE(files.size(), 2u);
    for (std::size_t f = 0; f < files.size(); ++f) {
        // Each search that finds damage makes a new index: the file to damage is the current one.
        const auto current = [&] { return f == 0 ? IndexFiles().at(0) : Shards().at(f - 1); };
        const std::string original = ffstest::ReadFile(current());
        for (const SDamage& damage : damages) {
            SCOPED_TRACE(std::string(damage.what) + " of file " + std::to_string(f));
            const std::string target = current();
            m_temp.Write(target.substr(m_temp.Path().size() + 1), damage.apply(ffstest::ReadFile(target)));
            EXPECT_TRUE(SearchBoth(search).fullPass);
            // Damage met while reading rows removes the index, which the next search makes again.
            SearchBoth(search);
            EXPECT_FALSE(SearchBoth(search).fullPass);
        }
        for (std::size_t page = 0; page < original.size() / 4096; ++page) {
            SCOPED_TRACE("a flipped byte in page " + std::to_string(page) + " of file " + std::to_string(f));
            const std::string target = current();
            m_temp.Write(target.substr(m_temp.Path().size() + 1), Flipped(ffstest::ReadFile(target), page * 4096 + 2000, 0x08));
            for (const char* term : {"res", "gate", "Ω", "zzz"})
                SearchBoth({"-l", copy + "/Demo.clb", "-f", "jsonl", term});
            SearchBoth(search);
        }
    }
    // The shards of replaced indexes are gone.
    EXPECT_EQ(Shards().size(), files.size() - 1);
    // An index made for other options, put in this one's place, is foreign: its key is not this one's.
    SearchBoth(search);
    SearchBoth({"-l", copy + "/Demo.clb", "-c", copy + "/DataSources.xml", "-f", "jsonl", "-a"});
    const std::vector<std::string> both = IndexFiles();
    ASSERT_EQ(both.size(), 2u);
    const std::string foreign = both[0] == index ? both[1] : both[0];
    ASSERT_EQ(std::rename(foreign.c_str(), index.c_str()), 0);
    EXPECT_TRUE(SearchBoth(search).fullPass);
    EXPECT_FALSE(SearchBoth(search).fullPass);
}

TEST_F(IndexedSearchTest, SearchesAtOnceMakeAndReadTheIndexSafely) {
    const std::string copy = CopyDemo();
    const std::vector<std::string> args = {"search", "--no-progress", "-l", copy + "/Demo.clb", "-f", "jsonl", "-a"};
    std::vector<std::string> plain = args;
    plain.push_back("--no-index");
    const std::string expected = Run(plain).out;
    ASSERT_THAT(expected, Not(IsEmpty()));
    // Several rounds of four processes at once: the first builds in all four, later ones read
    // while others may replace the file.
    for (int round = 0; round < 3; ++round) {
        std::vector<pid_t> children;
        for (int i = 0; i < 4; ++i) {
            const std::string out = m_temp.File("out" + std::to_string(i));
            m_errName = "err" + std::to_string(i);
            children.push_back(Start(args, ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)));
        }
        for (int i = 0; i < 4; ++i) {
            m_errName = "err" + std::to_string(i);
            const SToolRun run = Wait(children[i]);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ffstest::ReadFile(m_temp.File("out" + std::to_string(i))), expected);
        }
        m_errName = "stderr";
        // No unfinished file is left behind, and one index stands.
        EXPECT_EQ(IndexFiles().size(), 1u);
        // Of the builders' own files only the lock they take in turn to put an index in place.
        for (const std::string& file : CacheFiles(EKind::Other))
            EXPECT_EQ(file, IndexFiles().at(0) + ".lock");
    }
}

// The rows through the index against a full pass, over a generated symbol partition of many files
// with text in several scripts, for many random searches.
TEST_F(IndexedSearchTest, RandomSearchesFindWhatAFullPassFinds) {
    const std::string copy = CopyDemo();
    // "Gr\xFC\xDFe" is Windows-1252, which the search reads as "Grüße".
    const std::vector<std::string> words = {"Widerstand", "ÜBUNGEN", "µF", "10kΩ", "NAND", "gate", "a_b",
                                            "100nF", "x|y", "ﬁne", "Straße", "ǅemal", "–5V", "ᾼ", "0603",
                                            "4k7", "22pF", "Gr\xFC\xDF" "e", "https://x.example/ds.pdf"};
    std::mt19937 random(12345);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::string sql;
    sql += "INSERT INTO lib_partitions(name, type, listed_name) VALUES ('Gen', 13, 'Gen');\n"
           "INSERT INTO lib_scheme_partitions SELECT s.id, (SELECT max(position) + 1 FROM "
           "lib_scheme_partitions WHERE scheme_id = s.id), last_insert_rowid() FROM lib_schemes s "
           "WHERE s.is_default <> 0;\n";
    ffstest::MakeSqliteFile(copy + "/Demo.clb", sql);
    std::vector<std::string> texts;
    for (int file = 0; file < 120; ++file) {
        std::string body = "V 54\nK 1 g" + std::to_string(file) + "\n";
        // Height is a technical column, which a term without a column looks in only with -a.
        for (const char* property : {"Description", "Value", "Package", "Type", "Height"}) {
            std::string value;
            for (std::size_t n = 1 + pick(3); n > 0; --n) value += (value.empty() ? "" : " ") + words[pick(words.size())];
            std::string readable = value;
            for (std::size_t at; (at = readable.find("Gr\xFC\xDF" "e")) != std::string::npos;)
                readable.replace(at, 5, "Grüße");
            texts.push_back(readable);
            body += std::string("U 0 0 10 0 3 0 ") + property + "=" + value + "\n";
        }
        m_temp.Write("demo/SymbolLibs/Gen/sym/g" + std::to_string(file) + ".1", body);
    }
    const std::string library = copy + "/Demo.clb";
    SearchBoth({"-l", library, "-f", "jsonl"});
    // Terms: pieces of stored texts (ASCII, other scripts, cut inside a character's bytes too),
    // changed in letter case, and words that occur nowhere.
    const auto term = [&] {
        const std::string& text = texts[pick(texts.size())];
        const std::size_t from = pick(text.size());
        std::string piece = text.substr(from, 1 + pick(6));
        if (pick(3) == 0)
            for (char& c : piece) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return pick(8) == 0 ? std::string("nowhere") + piece : piece;
    };
    // Query terms: phrases, whole values and comparisons, in a column or not, negated or not, and
    // clauses of alternatives.
    const auto phrase = [&] {
        std::string text = term();
        text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
        return "\"" + text + "\"";
    };
    const auto queryTerm = [&] {
        static const char* const kColumns[] = {"Description", "Value", "Package", "Height"};
        static const char* const kComparisons[] = {">=10k", "<1u", "1n..100n", "=4k7", "..22p", ">-6V"};
        const std::string column = pick(3) == 0 ? std::string(kColumns[pick(4)]) + ":" : std::string();
        const std::string negation = pick(5) == 0 ? (pick(2) == 0 ? "-" : "NOT ") : "";
        switch (pick(6)) {
            case 0: return negation + column + kComparisons[pick(6)];
            case 1: return negation + column + "=\"" + texts[pick(texts.size())] + "\"";
            default: return negation + column + phrase();
        }
    };
    int fromIndex = 0;
    for (int i = 0; i < 200; ++i) {
        std::vector<std::string> args = {"-l", library, "-f", "jsonl"};
        if (pick(4) == 0) args.push_back("-w");
        if (pick(4) == 0) args.push_back("-a");
        if (pick(5) == 0) args.push_back("--show-match");
        if (pick(5) == 0) args.insert(args.end(), {"--sort", pick(2) == 0 ? "Value" : "relevance"});
        if (pick(5) == 0) args.insert(args.end(), {"-c", copy + "/DataSources.xml"});
        if (pick(2) == 0) {
            for (std::size_t n = 1 + pick(2); n > 0; --n) args.insert(args.end(), {"-e", term()});
        } else {
            for (std::size_t n = 1 + pick(3); n > 0; --n) {
                std::string clause = queryTerm();
                if (pick(3) == 0) clause += " OR " + queryTerm();
                // An argument that begins with '-' would be read as an option.
                if (clause[0] == '-') clause.replace(0, 1, "NOT ");
                args.push_back(clause);
            }
        }
        SCOPED_TRACE(::testing::PrintToString(args));
        // A column that the configuration does not name is looked for in the rows first, which
        // no index serves; most searches are answered from it all the same.
        if (!SearchBoth(args).fullPass) ++fromIndex;
    }
    EXPECT_GE(fromIndex, 100);
}

// EndToEndOutputTest runs the program on libraries that each test describes with a LibraryFixture,
// written into the test's folder "lib" with an empty search database; symbol files go beside them.
class EndToEndOutputTest : public EndToEndTest {
protected:
    // MakeLibrary writes the library of `fixture`; gives the path of its file.
    std::string MakeLibrary(const ffstest::LibraryFixture& fixture) const {
        const std::string library = fixture.Write(m_temp.File("lib"), "Lib.clb");
        ffstest::MakeSqliteFile(m_temp.File("lib/search.db"),
                                "CREATE TABLE SymbolNames(Partition TEXT, Symbol TEXT, Extension TEXT);");
        return library;
    }
    // WriteSymbol writes the symbol file `name` of the symbol partition `partition` with one property
    // line for each of `properties` ("NAME=VALUE").
    void WriteSymbol(const std::string& partition, const std::string& name,
                     const std::vector<std::string>& properties) const {
        std::string text = "V 54\nK 1 x\n";
        for (const std::string& property : properties) text += "U 0 0 10 0 3 0 " + property + "\n";
        m_temp.Write("lib/SymbolLibs/" + partition + "/sym/" + name, text);
    }
    // AddParts adds `count` parts "<prefix>0"... to `partition`, each labelled by `label(i)` and,
    // with `ownProperty`, with a property "Prop<i>" of its own.
    static void AddParts(ffstest::LibraryFixture& fixture, const std::string& partition,
                         const std::string& prefix, int count, const std::function<std::string(int)>& label,
                         bool ownProperty = false) {
        for (int i = 0; i < count; ++i) {
            ffstest::LibPartData part;
            part.label = label(i);
            if (ownProperty) part.properties = {{"Prop" + std::to_string(i), "v" + std::to_string(i)}};
            fixture.AddPart(partition, prefix + std::to_string(i), part);
        }
    }

    // RunOnTerminal runs the program with standard output on a pseudo-terminal and gives what the
    // terminal received (its line ends as the terminal writes them, CR LF).
    SToolRun RunOnTerminal(const std::vector<std::string>& args) const {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        const pid_t child = Start(args, terminal, master);
        std::string out;
        char buffer[65536];
        // Once the child and every copy of the terminal side are gone, read gives EIO.
        for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, got);
        ::close(master);
        SToolRun run = Wait(child);
        run.out = out;
        return run;
    }
};

// CallsOf gives the number of calls of `operation` of `kind` in the timings that `err` ends with.
std::size_t CallsOf(const std::string& err, const std::string& kind, const std::string& operation) {
    const auto at = err.find("\n" + kind + " ");
    if (at == std::string::npos) return 0;
    std::istringstream line(err.substr(at + 1, err.find('\n', at + 1) - at - 1));
    std::string name, op;
    std::size_t calls = 0;
    while (line >> name >> op >> calls)
        if (op == operation) return calls;
    const auto next = err.find("\n" + kind + " ", at + 1);
    return next == std::string::npos ? 0 : CallsOf(err.substr(next), kind, operation);
}

TEST_F(EndToEndOutputTest, AFailedWriteEndsTheRunAtOnce) {
    ffstest::LibraryFixture fixture;
    fixture.AddScheme("Main", true).AddPartsPartition("Main", "Many").AddPartsPartition("Main", "More");
    AddParts(fixture, "Many", "P", 3000, [](int i) { return "part label " + std::to_string(i); });
    AddParts(fixture, "More", "Q", 3000, [](int i) { return "part label " + std::to_string(i); });
    const std::string library = MakeLibrary(fixture);
    for (const char* format : {"table", "csv", "json", "jsonl"}) {
        for (const bool closedPipe : {false, true}) {
            for (const char* jobs : {"1", "4"}) {
                SCOPED_TRACE(std::string(format) + (closedPipe ? " into a closed pipe" : " into /dev/full") +
                             " -j " + jobs);
                const std::vector<std::string> args = {
                    "search", "-l", library, "-f", format, "--timings", "--no-progress", "--no-index", "-j", jobs};
                SToolRun run;
                if (closedPipe) {
                    int fds[2];
                    ASSERT_EQ(::pipe(fds), 0);
                    ::close(fds[0]);
                    run = Wait(Start(args, fds[1], -1, [] { ::signal(SIGPIPE, SIG_IGN); }));
                } else {
                    run = Run(args, "/dev/full");
                }
                EXPECT_EQ(run.status, 2);
                EXPECT_THAT(run.err,
                            ::testing::StartsWith("ffsearch: cannot write to standard output\ntimings:\n"));
                EXPECT_EQ(run.err.find("cannot write", 20), std::string::npos);
                // A table writes once it has sized its columns; the other formats at the first row. Workers
                // search More meanwhile, as far as they get before the failure stops them.
                if (std::string(jobs) != "1") continue;
                EXPECT_LE(CallsOf(run.err, "CPdbDataProvider", "GetNext"), 1000u);
                EXPECT_LE(CallsOf(run.err, "CPdbDataProvider", "GetFirst"), 1u);
            }
        }
    }
}

TEST_F(EndToEndOutputTest, ADataSourceThatCannotBeSearchedGivesStatus2AndTheRowsFound) {
    ffstest::LibraryFixture fixture;
    fixture.AddScheme("Main", true)
        .AddPartsPartition("Main", "Good")
        .AddPartsPartition("Main", "Cut")
        .AddPartsPartition("Main", "View");
    for (const char* partition : {"Good", "Cut", "View"})
        AddParts(fixture, partition, partition, 50,
                 [](int i) { return "10k resistor " + std::to_string(i); });
    const std::string library = MakeLibrary(fixture);
    const std::string cut = m_temp.File("lib/Cut.pdb");
    ffstest::TruncateFile(cut, boost::filesystem::file_size(cut) / 2);
    ffstest::ReplaceTableWithEndlessView(m_temp.File("lib/View.pdb"), "pdb_parts");

    const struct {
        std::vector<std::string> args;
        int status;
        std::string last;  // the last line on standard error
    } cases[] = {
        {{"10k"}, 2, "ffsearch: could not search Parts:Cut, Parts:View\n"},
        {{"-d", "Good", "-d", "cut", "10k"}, 2, "ffsearch: could not search Parts:Cut\n"},
        {{"-d", "Good", "-d", "View", "zzz"}, 2, "ffsearch: could not search Parts:View\n"},
        {{"-d", "Good", "10k"}, 0, ""},
        {{"-d", "Good", "zzz"}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"search", "-l", library, "-f", "csv", "-o", "Part Number"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SToolRun run = Run(args);
        EXPECT_EQ(run.status, c.status);
        // The partitions that cannot be searched are named in warnings whatever was asked.
        EXPECT_THAT(run.err, HasSubstr("Cut.pdb: the parts database of partition 'Cut'"));
        EXPECT_THAT(run.err, HasSubstr("View.pdb: the parts database of partition 'View'"));
        EXPECT_THAT(run.err, ::testing::EndsWith(c.last));
        if (c.args.back() == "10k") {
            EXPECT_THAT(run.out, HasSubstr("Parts,Good,Good0\n"));
            EXPECT_THAT(run.out, HasSubstr("Parts,Good,Good49\n"));
        }
    }
}

TEST_F(EndToEndOutputTest, ATableSizesItsColumnsFromItsFirstRowsThenStreams) {
    ffstest::LibraryFixture fixture;
    fixture.AddScheme("Main", true).AddPartsPartition("Main", "Few").AddPartsPartition("Main", "Many");
    AddParts(fixture, "Few", "F", 200, [](int) { return "short"; });
    AddParts(fixture, "Many", "M", 201,
             [](int i) { return i < 200 ? "short" : "a label wider than the first rows"; });
    const std::string library = MakeLibrary(fixture);
    const auto search = [&](const char* dataSource) {
        return Run({"search", "-l", library, "-o", "Part Number,Part Label", "-d", dataSource});
    };
    const std::string head = "Part Number  Part Label\n-----------  ----------\n";

    // As many rows as the sample: sized from all of them, the counts on the title line.
    const SToolRun small = search("Few");
    EXPECT_EQ(small.status, 0);
    EXPECT_THAT(small.out,
                ::testing::StartsWith("Parts:Few: 200 of 200 rows\n" + head + "F0           short\n"));

    // One more: the rows after the sample are cut to its widths, and the counts follow the rows.
    const SToolRun large = search("Many");
    EXPECT_EQ(large.status, 0);
    EXPECT_THAT(large.out, ::testing::StartsWith("Parts:Many\n" + head + "M0           short\n"));
    EXPECT_THAT(large.out, ::testing::EndsWith("M199         short\n"
                                               "M200         a label...\n"
                                               "Parts:Many: 201 of 201 rows\n"
                                               "\n"
                                               "201 rows found in 1 data source (201 rows searched)\n"));
}

// Every part and symbol brings a column of its own: with all columns the rows wait on disk, not in
// memory, so these searches run within an address space far smaller than rows times columns.
TEST_F(EndToEndOutputTest, AllColumnsKeepMemoryToAboutOneRow) {
    ffstest::LibraryFixture fixture;
    fixture.AddScheme("Main", true).AddPartsPartition("Main", "Wide").AddSymbolPartition("Main", "Own");
    AddParts(
        fixture, "Wide", "P", 3000, [](int i) { return "label " + std::to_string(i); }, true);
    const std::string library = MakeLibrary(fixture);
    for (int i = 0; i < 3000; ++i)
        WriteSymbol("Own", "s" + std::to_string(i) + ".1", {"Own" + std::to_string(i) + "=value"});
    for (const char* dataSource : {"Wide", "Own"}) {
        for (const char* format : {"table", "csv"}) {
            SCOPED_TRACE(std::string(dataSource) + " " + format);
            const SToolRun run = Run(
                {"search", "-l", library, "-d", dataSource, "-f", format, "--all-columns"}, "/dev/null", [] {
// Sanitizers reserve far more address space than they use.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
                    const rlimit limit{512u << 20, 512u << 20};
                    ::setrlimit(RLIMIT_AS, &limit);
#endif
                });
            EXPECT_EQ(run.status, 0);
            EXPECT_THAT(run.err, IsEmpty());
        }
    }
    // The columns are those of every row, sized from every row.
    const SToolRun table = Run({"search", "-l", library, "-d", "Own", "--all-columns", "s2999"});
    EXPECT_THAT(table.out, HasSubstr("Own2999"));
    EXPECT_THAT(table.out, HasSubstr("Own:s2999.1"));
}

TEST_F(EndToEndOutputTest, NoControlCharacterFromAFileReachesATerminal) {
    ffstest::LibraryFixture fixture;
    fixture.AddScheme("Main", true).AddSymbolPartition("Main", "Tricky");
    const std::string library = MakeLibrary(fixture);
    const std::string hostile =
        "bell\x07 esc\x1b[31m c1\xC2\x9B"
        "0m rlo\xE2\x80\xAE"
        "cod.exe lri\xE2\x81\xA6 rlm\xE2\x80\x8F end";
    WriteSymbol("Tricky", "x.1", {"Description=" + hostile, "Na\xE2\x80\xAEme=1"});
    // A file that check finds fault with, named so that the finding carries the controls too.
    m_temp.Write("lib/SymbolLibs/Tricky/sym/bad\x1b[2J\xE2\x80\xAE.1", "V 54\nU 1 2 3\n");
    const std::vector<std::string> dangerous = {"\x07",         "\x1b",         "\xC2\x9B",
                                                "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x80\x8F"};
    const struct {
        std::vector<std::string> args;
        int status;
        std::string shown;
    } commands[] = {
        {{"search", "--all-columns"}, 0, "bell"},
        {{"show", "Tricky"}, 0, "Na"},
        {{"check"}, 1, "bad"},
    };
    for (const char* format : {"table", "csv", "json", "jsonl"}) {
        for (const auto& command : commands) {
            SCOPED_TRACE(command.args.front() + " " + format);
            std::vector<std::string> args = {command.args.front(), "-l", library, "-f", format};
            args.insert(args.end(), command.args.begin() + 1, command.args.end());
            const SToolRun run = RunOnTerminal(args);
            EXPECT_EQ(run.status, command.status);
            EXPECT_THAT(run.out, HasSubstr(command.shown));
            for (const std::string& bytes : dangerous) EXPECT_EQ(run.out.find(bytes), std::string::npos);
        }
    }
    // CSV into a file keeps the text as it is.
    const SToolRun file = Run({"search", "-l", library, "-f", "csv", "-o", "Description"});
    EXPECT_THAT(file.out, HasSubstr(hostile));
}

// Text from files that is not UTF-8 is read as Windows-1252 (of which Latin-1 is a part), so it is
// found and written as UTF-8 in every format.
TEST_F(EndToEndOutputTest, TextThatIsNotUtf8IsReadAsWindows1252) {
    ffstest::LibraryFixture fixture;
    fixture.AddScheme("Main", true).AddSymbolPartition("Main", "Latin").AddSymbolPartition("Main", "Gr\xFCn");
    const std::string library = MakeLibrary(fixture);
    WriteSymbol("Gr\xFCn", "z.1", {"Description=green"});
    WriteSymbol("Latin", "x.1",
                {"Description=\xDC"
                 "bungen f\xFCr 10 \xB5"
                 "A \x80 5",
                 "Gr\xF6\xDF"
                 "e=12 mm"});
    WriteSymbol("Latin", "y.1",
                {"Description=UTF-8 stays: \xC3\x9C"
                 "bung"});
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-f", "csv", "--no-header", "-o", "Description,Größe", "übungen"},
         "Symbols,Latin,Übungen für 10 µA € 5,12 mm\n"},
        {{"-f", "jsonl", "-o", "Größe", "-w", "µa"},
         "{\"type\": \"Symbols\", \"dataSource\": \"Latin\", \"cells\": {\"Größe\": \"12 mm\"}, "
         "\"placeInfo\": "
         "{\"DSName\": \"Latin\", \"DSType\": \"Symbols\", \"Symbol\": \"Symbol\"}}\n"},
        {{"-f", "csv", "--no-header", "-o", "Description", "Übung"},
         "Symbols,Latin,Übungen für 10 µA € 5\nSymbols,Latin,UTF-8 stays: Übung\n"},
        {{"-d", "Latin", "--no-header", "-o", "Description", "€"},
         "Symbols:Latin: 1 of 2 rows\nÜbungen für 10 µA € 5\n\n1 row found in 1 data source (2 rows "
         "searched)\n"},
        // The name of a data source too.
        {{"-f", "csv", "--no-header", "-o", "Description", "green"}, "Symbols,Grün,green\n"},
    };
    const SToolRun list = Run({"list", "-l", library, "-f", "jsonl"});
    EXPECT_THAT(list.out, HasSubstr("{\"type\": \"Symbols\", \"dataSource\": \"Grün\"}\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"search", "-l", library};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SToolRun run = Run(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
    }
}

TEST_F(EndToEndOutputTest, TheAllColumnsCsvWaitsInTheFolderThatTmpdirNames) {
    ffstest::LibraryFixture fixture;
    fixture.AddScheme("Main", true).AddPartsPartition("Main", "Parts");
    AddParts(fixture, "Parts", "P", 3, [](int i) { return "label " + std::to_string(i); });
    const std::string library = MakeLibrary(fixture);
    const std::vector<std::string> args = {"search", "-l", library, "-f", "csv", "--all-columns"};
    const std::string missing = m_temp.File("no-such-folder");
    const SToolRun refused = Run(args, nullptr, [&] { ::setenv("TMPDIR", missing.c_str(), 1); });
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "ffsearch: cannot make a temporary file in '" + missing +
                               "' for the rows that wait for their columns: No such file or directory\n");

    const std::string folder = m_temp.MakeDir("tmp");
    const SToolRun run = Run(args, nullptr, [&] { ::setenv("TMPDIR", folder.c_str(), 1); });
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("Parts,Parts,,label 2,,P2,,,0\n"));
    // The file was unlinked as soon as it was made.
    EXPECT_TRUE(boost::filesystem::is_empty(folder));
}

// A configuration file that reads but is not one: the library applies the built-in defaults, and
// list, show, search and check all say so and go on.
TEST_F(EndToEndOutputTest, AConfigurationFileThatIsNotOneGivesTheDefaultsWithAWarning) {
    ffstest::LibraryFixture fixture;
    fixture.AddScheme("Main", true).AddPartsPartition("Main", "Resistors");
    AddParts(fixture, "Resistors", "R", 2, [](int i) { return "10k " + std::to_string(i); });
    const std::string library = MakeLibrary(fixture);
    const SToolRun plain = Run({"search", "-l", library, "10k"});
    ASSERT_EQ(plain.status, 0);
    const struct {
        std::string file;
        std::string bytes;
        std::string finding;
    } cases[] = {
        {"broken.xml", "<dbc>\n<Datasources\n",
         "broken.xml:3: the configuration file is not well-formed XML ("},
        {"other.xml", "<config/>\n",
         "other.xml:1: the root element is not <dbc>, so nothing in the file is read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string config = m_temp.Write(c.file, c.bytes);
        const SToolRun search = Run({"search", "-l", library, "-c", config, "10k"});
        EXPECT_EQ(search.status, 0);
        EXPECT_EQ(search.out, plain.out);
        // One warning, naming the file and its line.
        EXPECT_THAT(search.err, ::testing::StartsWith("ffsearch: warning: " + m_temp.File(c.finding)));
        EXPECT_THAT(search.err, ::testing::EndsWith("the built-in defaults apply\n"));
        EXPECT_EQ(std::count(search.err.begin(), search.err.end(), '\n'), 1);
        const SToolRun list = Run({"list", "-l", library, "-c", config});
        const SToolRun show = Run({"show", "-l", library, "-c", config, "Resistors"});
        EXPECT_EQ(list.status, 0);
        EXPECT_EQ(show.status, 0);
        EXPECT_EQ(list.err, search.err);
        EXPECT_EQ(show.err, search.err);
        const SToolRun check = Run({"check", "-l", library, "-c", config});
        EXPECT_EQ(check.status, 1);
        EXPECT_THAT(check.out, HasSubstr(m_temp.File(c.file)));
        EXPECT_THAT(check.out, HasSubstr(c.finding.substr(c.finding.find(": ") + 2)));
        EXPECT_THAT(check.out, HasSubstr("the built-in defaults apply\n"));
    }
}
