// End-to-end runs of the ffsearch program on the demo library: every output format, and the errors.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <string>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct SToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class EndToEndTest : public ::testing::Test {
protected:
    const std::string m_demo = FFS_DEMO_DIR;
    const std::string m_library = m_demo + "/Demo.clb";
    const std::string m_config = m_demo + "/DataSources.xml";
    ffstest::TempDir m_temp;

    // Run starts the program with `args`, its output streams going to files, and waits for it.
    // Standard output goes to `device` instead when one is given (and is then not read back).
    SToolRun Run(const std::vector<std::string>& args, const char* device = nullptr) const {
        const std::string outPath = device ? device : m_temp.File("stdout"), errPath = m_temp.File("stderr");
        std::vector<char*> argv;
        std::string program = FFS_TOOL_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies(args);
        for (std::string& arg : copies) argv.push_back(arg.data());
        argv.push_back(nullptr);

        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = ::open("/dev/null", O_RDONLY);
            if (out < 0 || err < 0 || in < 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        SToolRun run;
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (device == nullptr) run.out = ffstest::ReadFile(outPath);
        run.err = ffstest::ReadFile(errPath);
        return run;
    }

    // CopyDemo copies the demo library into the test's folder, so that a test may damage it.
    std::string CopyDemo() const {
        namespace fs = boost::filesystem;
        const fs::path target = m_temp.File("demo");
        fs::create_directories(target);
        for (fs::recursive_directory_iterator it(m_demo), end; it != end; ++it) {
            const fs::path relative = fs::relative(it->path(), m_demo);
            if (fs::is_directory(it->path()))
                fs::create_directories(target / relative);
            else
                fs::copy_file(it->path(), target / relative);
        }
        return target.string();
    }

    // AddSymbolPartitions lists further symbol partitions in the default scheme of the library
    // copied to `copy`, each with one symbol file whose description is `description`.
    void AddSymbolPartitions(const std::string& copy, const std::vector<std::string>& names,
                             const std::string& description) const {
        std::string sql;
        for (const std::string& name : names) {
            std::string literal = "'";
            for (char c : name) literal += c == '\'' ? std::string("''") : std::string(1, c);
            literal += "'";
            sql += "INSERT INTO lib_partitions(name, type, listed_name) VALUES (" + literal + ", 13, " +
                   literal +
                   ");\n"
                   "INSERT INTO lib_scheme_partitions SELECT s.id, (SELECT max(position) + 1 FROM "
                   "lib_scheme_partitions WHERE scheme_id = s.id), last_insert_rowid() FROM lib_schemes s "
                   "WHERE s.is_default <> 0;\n";
            m_temp.Write("demo/SymbolLibs/" + name + "/sym/x.1",
                         "V 54\nK 1 x\nU 0 0 10 0 3 0 Description=" + description + "\n");
        }
        // The script runs on the existing library file.
        ffstest::MakeSqliteFile(copy + "/Demo.clb", sql);
    }
};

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

    const SToolRun named = Run({"list", "--library", m_library, "--ds", "discrete", "--ds", "Parts:ICs"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, "TYPE     DATA SOURCE\nParts    ICs\nSymbols  Discrete\n");

    const SToolRun passives = Run({"list", "--library", m_library, "--scheme", "passives"});
    EXPECT_EQ(passives.status, 0);
    EXPECT_EQ(passives.out,
              "TYPE     DATA SOURCE\n"
              "Parts    Capacitors\n"
              "Parts    Resistors\n"
              "Symbols  Discrete\n");
}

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

    const SToolRun none = Run({"search", "--library", m_library, "--format", "json", "no-such-thing"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "[]\n");
}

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
    EXPECT_EQ(parts.status, 0);
    EXPECT_THAT(parts.out, HasSubstr("    Part Number                  annotate load\n"));
    EXPECT_THAT(parts.out, HasSubstr("    Tolerance                    annotate\n"));
    EXPECT_THAT(parts.out, HasSubstr("    Manufacturer                 -\n"));
}

TEST_F(EndToEndTest, PrintsTimingsOnRequest) {
    const SToolRun run =
        Run({"search", "--library", m_library, "--ds", "Resistors", "--timings", "--format", "csv"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.err, HasSubstr("timings:\n"));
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
         "unknown format 'xml' (table, csv or json)"},
        {{"search", "--format", "csv"}, 2, "option --library FILE is required"},
        {{"search", "--library"}, 2, "option --library needs a value"},
        {{"find", "--library", m_library}, 2, "unknown command 'find'"},
        {{}, 2, "no command given"},
        {{"search", "--library", m_temp.File("missing.clb")}, 1, "': no such file\n"},
        {{"list", "--library", notALibrary}, 1, "': not a central library\n"},
        {{"list", "--library", m_demo}, 1, "': not a regular file\n"},
        {{"list", "--library", m_library, "--scheme", "Nope"}, 1, "has no search scheme 'Nope'\n"},
        {{"search", "--library", m_library, "--ds", "Resistors", "--ds", "Inductors"},
         1,
         "ffsearch: unknown data source 'Inductors' (see: ffsearch list)\n"},
        {{"show", "--library", m_library, "Symbols:Resistors"}, 1, "unknown data source 'Symbols:Resistors'"},
        {{"search", "--library", m_library, "--help=yes"}, 2, "option --help takes no value"},
        // Files that the options name must be usable; the library would fall back without a word.
        {{"list", "--library", m_library, "--search-db", m_temp.File("missing.db")},
         1,
         "ffsearch: cannot open the search database '" + m_temp.File("missing.db") + "': no such file\n"},
        {{"list", "--library", m_library, "--config", m_temp.File("missing.xml")},
         1,
         "ffsearch: cannot use the configuration file '" + m_temp.File("missing.xml") + "': no such file\n"},
        {{"list", "--library", m_library, "--config", m_temp.Write("broken.xml", "<dbc>\n<Datasources\n")},
         1,
         "broken.xml': not well-formed XML (line 3: "},
        {{"list", "--library", m_library, "--config", m_temp.Write("other.xml", "<config/>\n")},
         1,
         "other.xml': its root element is not dbc\n"},
        {{"list", "--library", m_library, "--config", m_demo}, 1, "library': not a regular file\n"},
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
        EXPECT_THAT(run.out, IsEmpty());
    }
}

TEST_F(EndToEndTest, ReportsOutputThatCannotBeWritten) {
    const SToolRun run = Run({"list", "--library", m_library}, "/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ffsearch: cannot write to standard output\n");
}

TEST_F(EndToEndTest, FindsAndWritesDataSourcesWithUnusualNames) {
    const std::string copy = CopyDemo();
    AddSymbolPartitions(copy, {"Parts:Old", "Odd, \"q\" name", "Two\nLines"}, "say \"hi\", twice");
    const std::string library = copy + "/Demo.clb";

    // Every name stays on its line of the list.
    const SToolRun list = Run({"list", "--library", library});
    EXPECT_EQ(list.status, 0);
    EXPECT_THAT(list.out, HasSubstr("Symbols  Discrete\n"
                                    "Symbols  Odd, \"q\" name\n"
                                    "Symbols  Parts:Old\n"
                                    "Symbols  Two Lines\n"));

    // A name that begins like a type prefix is found by its listed name as well.
    const std::vector<std::string> search = {
        "search",          "--library", library,      "--ds",      "Parts:Old",         "--ds",
        "odd, \"Q\" name", "--ds",      "Two\nLines", "--columns", "Symbol,Description"};
    std::vector<std::string> csv = search;
    csv.insert(csv.end(), {"--format", "csv"});
    const SToolRun csvRun = Run(csv);
    EXPECT_EQ(csvRun.status, 0);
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
    EXPECT_THAT(
        jsonRun.out,
        HasSubstr("{\"type\": \"Symbols\", \"dataSource\": \"Two\\nLines\", \"cells\": {\"Symbol\": "
                  "[\"Two\\nLines:x.1\"], \"Description\": \"say \\\"hi\\\", twice\"}, \"placeInfo\": "
                  "{\"DSName\": \"Two\\nLines\", \"DSType\": \"Symbols\", \"Symbol\": \"Symbol\"}}\n]\n"));
}

TEST_F(EndToEndTest, HelpGoesToStandardOutput) {
    const SToolRun run = Run({"help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("usage: ffsearch COMMAND --library FILE"));
    EXPECT_THAT(run.err, IsEmpty());
}

TEST_F(EndToEndTest, DamagedLibraryFilesAreReportedOrLeftOut) {
    const std::string copy = CopyDemo();

    // A parts database that is gone leaves its partition out; the rest is searched.
    boost::filesystem::remove(copy + "/Resistors.pdb");
    const SToolRun list = Run({"list", "--library", copy + "/Demo.clb"});
    EXPECT_EQ(list.status, 0);
    EXPECT_THAT(list.out, Not(HasSubstr("Resistors")));
    EXPECT_THAT(list.out, HasSubstr("Parts    Capacitors\n"));

    // Without the search database the part's symbols cannot be completed: the cell stays empty and
    // the host warns once, naming the file in words for people.
    boost::filesystem::remove(copy + "/search.db");
    const SToolRun search = Run({"search", "--library", copy + "/Demo.clb", "--ds", "ICs", "--format", "csv",
                                 "--columns", "Part Number,Symbol", "LM358"});
    EXPECT_EQ(search.status, 0);
    EXPECT_EQ(search.out, "Data Source Type,Data Source,Part Number,Symbol\nParts,ICs,IC-LM358-SOIC,\n");
    EXPECT_THAT(search.err,
                HasSubstr("ffsearch: warning: " + copy + "/search.db: the search database is missing\n"));
    EXPECT_THAT(search.err, Not(HasSubstr("SymbolNamesCacheBuilderSQL")));

    // A library file cut in half no longer opens.
    const std::string bytes = ffstest::ReadFile(copy + "/Demo.clb");
    m_temp.Write("demo/Demo.clb", bytes.substr(0, bytes.size() / 2));
    const SToolRun truncated = Run({"list", "--library", copy + "/Demo.clb"});
    EXPECT_EQ(truncated.status, 1);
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

    // A search warns of the partition it cannot read, and goes on with the others.
    const SToolRun search = Run({"search", "--library", copy + "/Demo.clb", "10k"});
    EXPECT_EQ(search.status, 0);
    EXPECT_EQ(search.err,
              "ffsearch: warning: " + copy +
                  "/Capacitors.pdb: the parts database of partition 'Capacitors' is not an SQLite "
                  "database (open: file is not a database)\n");

    const SToolRun missing = Run({"check", "--library", m_temp.File("none.clb")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err,
              "ffsearch: cannot check: the central library '" + m_temp.File("none.clb") + "' is missing\n");
}

}  // namespace
