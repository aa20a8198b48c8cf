// `ffsearch check` and the warnings of list and search, run in-process on libraries that the
// tests build with one fault each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/libdb/FileDamage.h"
#include "testsupport/libdb/FileWriter.h"
#include "testsupport/libdb/LibraryFixture.h"
#include "tools/ffsearch/App.h"
#include <ffsearch/host/sqlite/ReadOnlyDatabase.h>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The smallest symbol file that checks without a finding. It needs its "U" line, six numbers and
// then NAME=VALUE, because a text file without one, such as "V 54" alone, gets the warning that it
// holds no property line.
const char* const kSymbolFile = "V 54\nK 1 x\nU 0 0 10 0 3 0 Description=Resistor\n";
// Both keys select a data source of CSoundLibrary: "Parts:*" its two parts partitions and
// "Symbols:Discrete" its symbol partition. A key that selects nothing is a warning of its own, so
// renaming the partition Discrete in the fixture means renaming it here too.
const char* const kConfiguration =
    "<dbc>\n"
    "  <extendedconfig>\n"
    "    <Datasources>\n"
    "      <Datasource name=\"Parts:*\">\n"
    "        <Property name=\"Part Number\" load=\"1\" keyColumn=\"0\"/>\n"
    "      </Datasource>\n"
    "      <Datasource name=\"Symbols:Discrete\">\n"
    "        <Property name=\"Description\" load=\"1\"/>\n"
    "      </Datasource>\n"
    "    </Datasources>\n"
    "  </extendedconfig>\n"
    "</dbc>\n";

// What one in-process run of the tool gave. The status starts at -1, which differs from the exit
// statuses 0, 1 and 2 that the tests expect.
struct SRun {
    int status = -1;
    std::string out;
    std::string err;
};

// CSoundLibrary is a library without faults in its own folder: two parts partitions, one symbol
// partition with two symbol files, the search database that knows them, and a configuration file.
// Tests change its description or damage its files, then run the tool on it.
class CSoundLibrary {
public:
    // Describes the library, writes it, and then adds what Write does not cover: the search
    // database, the symbol files and the configuration. The names must agree across these parts.
    // For example, the symbol res needs its file res.1, its row ('Discrete', 'res', '.1') and the
    // reference of R1, or check reports the one that is out of step.
    explicit CSoundLibrary(const ffstest::TempDir& temp, const std::string& folder)
        : m_temp(temp), m_folder(folder) {
        // R1 names its symbol by the bare name "res", which is completed from the search database,
        // and C1 by the full reference "Discrete:cap.1". Both ways of naming a symbol are thus
        // covered by the baseline, and the tests that break a reference have one of each form to
        // change.
        ffstest::LibPartData resistor;
        resistor.symbols = {"res"};
        resistor.defaultSymbol = "res";
        ffstest::LibPartData capacitor;
        capacitor.symbols = {"Discrete:cap.1"};
        m_fixture.AddScheme("Main", true)
            .AddPartsPartition("Main", "Resistors")
            .AddPartsPartition("Main", "Capacitors")
            .AddSymbolPartition("Main", "Discrete")
            .AddPart("Resistors", "R1", resistor)
            .AddPart("Capacitors", "C1", capacitor);
        Write();
        // Extensions are stored with their leading dot. A row that says '1' instead of '.1' is an
        // error, which one of the fault cases provokes.
        ffstest::MakeSqliteFile(
            File("search.db"),
            "CREATE TABLE SymbolNames(Partition TEXT, Symbol TEXT, Extension TEXT);"
            "INSERT INTO SymbolNames VALUES('Discrete', 'res', '.1'), ('Discrete', 'cap', '.1');");
        WriteFile("SymbolLibs/Discrete/sym/res.1", kSymbolFile);
        WriteFile("SymbolLibs/Discrete/sym/cap.1", kSymbolFile);
        WriteFile("DataSources.xml", kConfiguration);
    }

    // Changes made through this reference stay in memory until Write is called again. The search
    // database and the symbol files do not follow them, so a test that adds a symbol partition has
    // to add its rows and files by itself.
    ffstest::LibraryFixture& Fixture() { return m_fixture; }
    void Write() { m_fixture.Write(m_temp.File(m_folder), "Lib.clb"); }
    // Gives the path in the same spelling that Run passes to the tool, so that tests can compare
    // it literally with the paths in findings.
    std::string File(const std::string& relative) const { return m_temp.File(m_folder + "/" + relative); }
    void WriteFile(const std::string& relative, const std::string& bytes) const {
        m_temp.Write(m_folder + "/" + relative, bytes);
    }
    // Runs the script on a database that already exists, which is how tests alter a single table
    // or row of a library that is otherwise sound.
    void Sql(const std::string& relative, const std::string& script) const {
        ffstest::MakeSqliteFile(File(relative), script);
    }
    // Takes a file or a whole folder tree, so the same call removes Resistors.pdb and
    // SymbolLibs/Discrete.
    void Remove(const std::string& relative) const { boost::filesystem::remove_all(File(relative)); }

    // Runs the tool in this process with the library and its configuration named, and `more`
    // appended after them: Run("list", {"--schemes"}) becomes list --library L --config C
    // --no-progress --schemes. The search database is not named, so the tool finds search.db by
    // itself. Being named, the configuration file has to be readable, or check ends with status 2
    // instead of a finding.
    SRun Run(const std::string& command, const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {
            command, "--library", File("Lib.clb"), "--config", File("DataSources.xml"), "--no-progress"};
        args.insert(args.end(), more.begin(), more.end());
        std::ostringstream out, err;
        SRun run;
        run.status = ffsearch::RunApp(args, out, err);
        run.out = out.str();
        run.err = err.str();
        return run;
    }

private:
    // A reference, so the TempDir has to outlive this object. The tests declare it first, which
    // makes it the last of the two to be destroyed.
    const ffstest::TempDir& m_temp;
    const std::string m_folder;
    ffstest::LibraryFixture m_fixture;
};

// Lines gives the lines of `text` that hold `part`.
std::vector<std::string> Lines(const std::string& text, const std::string& part) {
    // The lines come back without their newline, in the order of the text. An empty `part` is
    // found in any line, so Lines(text, "") gives the whole text split into lines.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

// The baseline that the fault tests depend on: they expect one error after one damage, so a
// finding on the untouched library would make them fail as well. The whole output is compared,
// which leaves room for nothing but the summary line.
TEST(LibraryCheckTest, SoundLibraryHasNoFindings) {
    const ffstest::TempDir temp;
    const CSoundLibrary library(temp, "lib");
    const SRun run = library.Run("check");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, library.File("Lib.clb") + ": 0 errors, 0 warnings\n");
    EXPECT_THAT(run.err, IsEmpty());

    // A partition listed twice is one data source: its parts are not taken for repeated ones.
    CSoundLibrary twice(temp, "twice");
    twice.Fixture().AddPartsPartition("Main", "Resistors").AddSymbolPartition("Main", "Discrete");
    twice.Write();
    EXPECT_EQ(twice.Run("check").out, twice.File("Lib.clb") + ": 0 errors, 0 warnings\n");

    // A sound library gives list and search no warnings either.
    const SRun list = library.Run("list");
    EXPECT_EQ(list.status, 0);
    EXPECT_THAT(list.err, IsEmpty());
}

// Each command reads the library file through one open of its own and one of each provider, and each
// parts database once: a search (and show) takes the connection with which the warnings checked it.
// (A search on worker threads has providers of its own on each worker, each opening it once more.)
TEST(LibraryCheckTest, EachCommandOpensEachFileOnceForEachReader) {
    const ffstest::TempDir temp;
    const CSoundLibrary library(temp, "lib");
    std::map<std::string, int> opens;
    // The observer holds a reference to the local `opens`, so it must be taken out before the test
    // returns. The call hands back the observer that was set before, which the last line restores.
    // The loop uses EXPECT and not ASSERT, so a failed count does not return early and skip that
    // step.
    const auto previous = ffsplatform::SetOpenObserver([&opens](const std::string& path) { ++opens[path]; });
    const struct {
        const char* command;
        std::vector<std::string> args;
        // The expected opens of Lib.clb. For list, search and show that is 3: one by the command
        // itself and one by each of the two providers, parts and symbols. check reads the file
        // through a single open.
        int library;
        int partsDatabase;
    } cases[] = {
        {"list", {}, 3, 1}, {"search", {"-j", "1", "--no-index", "R1"}, 3, 1}, {"show", {"Resistors"}, 3, 1}, {"check", {}, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Starts the counts afresh for each command. A file that was not opened has no entry, and
        // looking it up below gives 0, so a missing open fails the comparison just as an extra one
        // does.
        opens.clear();
        EXPECT_EQ(library.Run(c.command, c.args).status, 0);
        EXPECT_EQ(opens[library.File("Lib.clb")], c.library);
        EXPECT_EQ(opens[library.File("Resistors.pdb")], c.partsDatabase);
        EXPECT_EQ(opens[library.File("Capacitors.pdb")], c.partsDatabase);
    }
    ffsplatform::SetOpenObserver(previous);
}

// Each case damages a fresh sound library in one way and expects exactly one error, at the right
// file and line. This also pins that a fault does not set off others: when Resistors.pdb is
// missing, for instance, nothing further is reported about its parts. Warnings are not counted, so
// a case may cause some.
TEST(LibraryCheckTest, EachFaultIsOneErrorOnItsFile) {
    const struct {
        const char* fault;
        // Gets a library that is already on disk. A case that changes the description through
        // Fixture() must therefore call Write() itself, while Sql, WriteFile and Remove act on the
        // files at once.
        std::function<void(CSoundLibrary&)> make;
        std::string where;  // the file, relative to the library's folder, and ":LINE" where it has one
        // Compared as the beginning of the message, so a case can stop before details such as the
        // text that SQLite adds in parentheses after "is damaged".
        std::string message;
    } cases[] = {
        {"library of another version",
         [](CSoundLibrary& l) { l.Sql("Lib.clb", "UPDATE lib_format SET version = 2;"); }, "Lib.clb",
         "the central library has another format: its marker is not 'central-library' version 1 (it says "
         "'central-library' version 2)"},
        {"library without a table", [](CSoundLibrary& l) { l.Sql("Lib.clb", "DROP TABLE lib_part_models;"); },
         "Lib.clb", "the central library has another shape: no table 'lib_part_models'"},
        {"library that is no database", [](CSoundLibrary& l) { l.WriteFile("Lib.clb", "not a library\n"); },
         "Lib.clb", "the central library is not an SQLite database"},
        {"parts database missing", [](CSoundLibrary& l) { l.Remove("Resistors.pdb"); }, "Resistors.pdb",
         "the parts database of partition 'Resistors' is missing"},
        {"parts database that is a folder",
         [](CSoundLibrary& l) {
             // The file has to go first, since a folder cannot be created under a name that a file
             // holds.
             l.Remove("Resistors.pdb");
             boost::filesystem::create_directory(l.File("Resistors.pdb"));
         },
         "Resistors.pdb", "the parts database of partition 'Resistors' is a folder, not a file"},
        {"parts database that is text", [](CSoundLibrary& l) { l.WriteFile("Resistors.pdb", "R1,R2\n"); },
         "Resistors.pdb", "the parts database of partition 'Resistors' is not an SQLite database"},
        {"parts database without a column",
         [](CSoundLibrary& l) { l.Sql("Resistors.pdb", "ALTER TABLE pdb_pins DROP COLUMN pin_type;"); },
         "Resistors.pdb",
         "the parts database of partition 'Resistors' has another shape: table 'pdb_pins' has no column "
         "'pin_type'"},
        {"parts table that is a view",
         [](CSoundLibrary& l) {
             // The view gives the same columns and rows as the renamed table, so the kind of the
             // object is the one thing wrong with it. Reading the parts through it would still
             // work, which is why the check has to look at the kind.
             l.Sql("Capacitors.pdb",
                   "ALTER TABLE pdb_parts RENAME TO old; CREATE VIEW pdb_parts AS SELECT * FROM old;");
         },
         "Capacitors.pdb",
         "the parts database of partition 'Capacitors' has another shape: 'pdb_parts' is a view, not a "
         "table"},
        {"parts table with a trigger",
         [](CSoundLibrary& l) {
             // The trigger would change nothing if it fired. Its mere presence breaks the format,
             // and the message quotes its name.
             l.Sql("Resistors.pdb", "CREATE TRIGGER noted AFTER INSERT ON pdb_parts BEGIN SELECT 1; END;");
         },
         "Resistors.pdb",
         "the parts database of partition 'Resistors' has another shape: table 'pdb_parts' has a trigger "
         "('noted'), which the format does not allow"},
        {"library table with a trigger",
         [](CSoundLibrary& l) {
             l.Sql("Lib.clb", "CREATE TRIGGER noted AFTER DELETE ON lib_parts BEGIN SELECT 1; END;");
         },
         "Lib.clb",
         "the central library has another shape: table 'lib_parts' has a trigger ('noted'), which the format "
         "does not allow"},
        {"parts database of another kind",
         [](CSoundLibrary& l) { l.Sql("Resistors.pdb", "UPDATE pdb_format SET kind = 'central-library';"); },
         "Resistors.pdb", "the parts database of partition 'Resistors' has another format"},
        {"damaged parts database",
         [](CSoundLibrary& l) { ffstest::ZeroTableRoot(l.File("Resistors.pdb"), "pdb_parts"); },
         "Resistors.pdb", "the parts database of partition 'Resistors' is damaged"},
        {"partition without a file",
         [](CSoundLibrary& l) {
             // With no file recorded there is no parts database path to report, so the error is
             // placed on the library file, where the faulty row is.
             l.Sql("Lib.clb", "UPDATE lib_partitions SET file = NULL WHERE name = 'Capacitors';");
         },
         "Lib.clb", "partition 'Capacitors' records no parts database file"},
        {"part number repeated",
         [](CSoundLibrary& l) {
             // Spare is listed after Resistors in the scheme, so its R1 is the one reported as
             // repeated. The finding is placed on Spare.pdb and points back to the partition that
             // had the number first.
             ffstest::LibPartData copy;
             copy.inLibrary = false;
             l.Fixture().AddPartsPartition("Main", "Spare").AddPart("Spare", "R1", copy);
             l.Write();
         },
         "Spare.pdb", "part number 'R1' is repeated (also in partition 'Resistors')"},
        {"symbol unknown to the search database",
         [](CSoundLibrary& l) {
             // The partition and the name still match a row and just the extension differs, which
             // shows that an extension given in a reference has to match too.
             l.Sql("Lib.clb",
                   "UPDATE lib_part_symbols SET symbol = 'Discrete:cap.2' WHERE part_number = 'C1';");
         },
         "Lib.clb",
         "part 'C1' of partition 'Capacitors' names the symbol 'Discrete:cap.2', which the search database "
         "does not know"},
        {"default symbol unknown to the search database",
         [](CSoundLibrary& l) {
             // The default symbol is stored in the parts database, so this error names
             // Resistors.pdb, whereas a fault in a part's list of symbols, as in the case before,
             // names Lib.clb.
             l.Sql("Resistors.pdb", "UPDATE pdb_parts SET default_symbol = 'Analog:res';");
         },
         "Resistors.pdb",
         "part 'R1' of partition 'Resistors' has the default symbol 'Analog:res', which the search database "
         "does not know"},
        {"search database missing", [](CSoundLibrary& l) { l.Remove("search.db"); }, "search.db",
         "the search database is missing"},
        {"search database without the table",
         [](CSoundLibrary& l) { l.Sql("search.db", "DROP TABLE SymbolNames;"); }, "search.db",
         "the search database has another shape: no table 'SymbolNames'"},
        {"search database without a column",
         [](CSoundLibrary& l) { l.Sql("search.db", "ALTER TABLE SymbolNames DROP COLUMN Extension;"); },
         "search.db", "the search database has another shape: table 'SymbolNames' has no column 'Extension'"},
        {"scheme entry naming no partition",
         [](CSoundLibrary& l) { l.Sql("Lib.clb", "INSERT INTO lib_scheme_partitions VALUES(1, 90, 42);"); },
         "Lib.clb", "search scheme 'Main' lists partition id 42, which the library does not have"},
        {"two default schemes",
         [](CSoundLibrary& l) { l.Sql("Lib.clb", "INSERT INTO lib_schemes VALUES(7, 'Other', 1);"); },
         "Lib.clb", "search schemes 'Main' and 'Other' are all marked as the default; 'Main' is used"},
        {"partition of an unknown kind",
         [](CSoundLibrary& l) {
             // Two rows are needed: the partition itself, and the entry that puts partition id 50
             // into the scheme with id 1, which is Main. The message speaks of the partition as
             // one of that scheme.
             l.Sql("Lib.clb",
                   "INSERT INTO lib_partitions VALUES(50, 'Odd', 5, 'Odd', NULL);"
                   "INSERT INTO lib_scheme_partitions VALUES(1, 90, 50);");
         },
         "Lib.clb", "partition 'Odd' of search scheme 'Main' is of kind 5, which ffsearch does not know"},
        {"symbol file without a row",
         [](CSoundLibrary& l) { l.WriteFile("SymbolLibs/Discrete/sym/ind.1", kSymbolFile); },
         "SymbolLibs/Discrete/sym/ind.1", "the symbol file has no row in the search database"},
        {"row without a symbol file",
         [](CSoundLibrary& l) {
             l.Sql("search.db", "INSERT INTO SymbolNames VALUES('Discrete', 'ind', '.1');");
         },
         "search.db",
         "the search database lists the symbol 'ind.1' of partition 'Discrete', which has no symbol file"},
        {"extension without its dot",
         [](CSoundLibrary& l) {
             // The file is written along with the row so that the missing dot is the single fault.
             // Without the file, the row could also be reported as a symbol that has no file.
             l.WriteFile("SymbolLibs/Discrete/sym/ind.1", kSymbolFile);
             l.Sql("search.db", "INSERT INTO SymbolNames VALUES('Discrete', 'ind', '1');");
         },
         "search.db",
         "the search database writes the extension of symbol 'ind' of partition 'Discrete' as '1', without "
         "its dot"},
        {"bare symbol name with a dot in it",
         [](CSoundLibrary& l) {
             // File and row agree here: "+3.3VP.1" splits at its last dot into '+3.3VP' and '.1'.
             // The bare reference "+3.3VP" is split by the same rule into '+3' and '.3VP', which
             // matches no row. Because a row with the full text as its name exists, the message
             // can offer the complete reference.
             l.WriteFile("SymbolLibs/Discrete/sym/+3.3VP.1", kSymbolFile);
             l.Sql("search.db", "INSERT INTO SymbolNames VALUES('Discrete', '+3.3VP', '.1');");
             l.Sql("Lib.clb", "UPDATE lib_part_symbols SET symbol = '+3.3VP' WHERE part_number = 'C1';");
         },
         "Lib.clb",
         "part 'C1' of partition 'Capacitors' names the symbol '+3.3VP', which is read as symbol '+3' with "
         "extension '.3VP', as the last dot starts the extension, and so names nothing; the search database "
         "lists '+3.3VP' in partition 'Discrete' with the extension '.1', which the reference names as "
         "'Discrete:+3.3VP.1'"},
        {"symbol reference with a dot that names nothing",
         [](CSoundLibrary& l) {
             // No row or file is added for this name, so there is no reference to suggest. The
             // message explains how the text was split instead.
             l.Sql("Lib.clb",
                   "UPDATE lib_part_symbols SET symbol = 'Discrete:+3.3V' WHERE part_number = 'C1';");
         },
         "Lib.clb",
         "part 'C1' of partition 'Capacitors' names the symbol 'Discrete:+3.3V', which the search database "
         "does "
         "not know (it is read as symbol '+3' with extension '.3V' of partition 'Discrete', as the last dot "
         "starts the extension)"},
        {"symbol partition folder missing", [](CSoundLibrary& l) { l.Remove("SymbolLibs/Discrete"); },
         "SymbolLibs/Discrete", "the folder of symbol partition 'Discrete' is missing"},
        {"symbol partition without sym", [](CSoundLibrary& l) { l.Remove("SymbolLibs/Discrete/sym"); },
         "SymbolLibs/Discrete", "the folder of symbol partition 'Discrete' has no readable sym folder"},
        // Line numbers count CR LF, CR and LF alike, and a continued line is reported where it starts.
        {"property line too short",
         [](CSoundLibrary& l) {
             l.WriteFile("SymbolLibs/Discrete/sym/cap.1",
                         "V 54\r\nK 1 x\r\rU 0 0 10 0 3 0 A=1\r\n+0 B=2\nU 1 2 3\n");
         },
         "SymbolLibs/Discrete/sym/cap.1:6", "property line with fewer than seven fields is not read"},
        // A "U" whose line goes on in a continuation is no property line to the provider either.
        {"property line too short after a continued U",
         [](CSoundLibrary& l) { l.WriteFile("SymbolLibs/Discrete/sym/cap.1", "U\r\n+ 0 0\r\nU 1 2 3\n"); },
         "SymbolLibs/Discrete/sym/cap.1:3", "property line with fewer than seven fields is not read"},
        {"symbol file over the size limit",
         [](CSoundLibrary& l) {
             // Extends the file to 268435457 bytes, one more than 256 MiB, without writing that
             // much data. The ASSERT leaves just this lambda when it fails; the loop goes on to
             // run the check.
             ASSERT_EQ(::truncate(l.File("SymbolLibs/Discrete/sym/cap.1").c_str(), (off_t{256} << 20) + 1), 0);
         },
         "SymbolLibs/Discrete/sym/cap.1", "the symbol file is larger than 256 MiB, the most that is read"},
        {"property without a name",
         [](CSoundLibrary& l) { l.WriteFile("SymbolLibs/Discrete/sym/cap.1", "V 54\nU 0 0 10 0 3 0  =1\n"); },
         "SymbolLibs/Discrete/sym/cap.1:2", "property line without a property name"},
        {"binary file in a symbol folder",
         [](CSoundLibrary& l) {
             // The literal is in two pieces because a hex escape takes every hex digit that
             // follows, so "\x7fE" would be read as one escape. The array holds NUL bytes, so its
             // length is passed along: a string built from the pointer alone would stop at the
             // first NUL, after 7 of the 15 bytes.
             const char header[] =
                 "\x7f"
                 "ELF\x02\x01\x01\0\0\0\x03\0>\0";
             l.WriteFile("SymbolLibs/Discrete/sym/cap.1", std::string(header, sizeof header));
         },
         "SymbolLibs/Discrete/sym/cap.1",
         "the file is not a symbol file: it holds control bytes and no property line"},
        {"configuration that is not XML",
         [](CSoundLibrary& l) { l.WriteFile("DataSources.xml", "<dbc>\n<extendedconfig>\n"); },
         "DataSources.xml:3", "the configuration file is not well-formed XML"},
        {"configuration over the size limit",
         [](CSoundLibrary& l) {
             // The five MiB of blanks keep the XML well-formed, so size is the sole reason to
             // refuse it. The expected text stops before the limit, which this test therefore does
             // not pin.
             l.WriteFile("DataSources.xml", "<dbc>" + std::string(5 * 1024 * 1024, ' ') + "</dbc>\n");
         },
         "DataSources.xml", "the configuration file cannot be read (larger than"},
        {"configuration of another root",
         [](CSoundLibrary& l) { l.WriteFile("DataSources.xml", "<config/>\n"); }, "DataSources.xml:1",
         "the root element is not <dbc>, so nothing in the file is read"},
    };
    const ffstest::TempDir temp;
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // All cases share one temporary folder, and the running number gives each library its own
        // subfolder, "1", "2" and so on. Damage done by one case cannot reach the next.
        CSoundLibrary library(temp, std::to_string(++folder));
        c.make(library);
        const SRun run = library.Run("check");
        // Even a library file that is no database gives 1 and not 2: the file could be read, so
        // what is wrong with it is a finding.
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, IsEmpty());
        // The summary line says ": 1 error, " and does not match ": error: ", so the count is of
        // findings alone.
        const std::vector<std::string> errors = Lines(run.out, ": error: ");
        // An ASSERT, because the next line reads errors[0]. It ends the whole test, so the cases
        // after a failing one do not run.
        ASSERT_EQ(errors.size(), 1u) << run.out;
        EXPECT_THAT(errors[0], HasSubstr(library.File(c.where) + ": error: " + c.message));
        EXPECT_THAT(run.out, HasSubstr(": 1 error, "));
    }
}

// A bare symbol name that two partitions hold is completed to both, which a librarian may not mean.
TEST(LibraryCheckTest, BareSymbolNameOfTwoPartitionsIsAWarning) {
    const ffstest::TempDir temp;
    CSoundLibrary library(temp, "lib");
    // The second partition has to be complete, with its place in the scheme, its file and its row.
    // If one were left out, the check would report that gap as well and the run might not end with
    // 0.
    library.Fixture().AddSymbolPartition("Main", "Other");
    library.Write();
    library.WriteFile("SymbolLibs/Other/sym/res.1", kSymbolFile);
    library.Sql("search.db", "INSERT INTO SymbolNames VALUES('Other', 'res', '.1');");
    const SRun run = library.Run("check");
    EXPECT_EQ(run.status, 0) << run.out;
    // R1 has the bare name in two places, so it gets two warnings: one for the default symbol in
    // the parts database and one for the symbol list in the library. C1 gets none, as it names its
    // partition. The comparison also fixes the order of the two.
    EXPECT_EQ(
        Lines(run.out, ": warning: "),
        (std::vector<std::string>{
            library.File("Resistors.pdb") +
                ": warning: part 'R1' of partition 'Resistors' has the default symbol 'res', which names "
                "symbols of 2 partitions (Discrete:res.1, Other:res.1)",
            library.File("Lib.clb") +
                ": warning: part 'R1' of partition 'Resistors' names the symbol 'res', which names symbols "
                "of 2 partitions (Discrete:res.1, Other:res.1)"}));
}

// InChild runs `write` on a writing connection of `file` in a child process, which then dies without
// closing (`hold` false) or keeps the connection until the returned pipe is closed (`hold` true).
int InChild(const std::string& file, const std::vector<std::string>& write, bool hold) {
    // `ready` carries one byte from the child when its statements are done, and `release` lets the
    // parent end a child that holds its connection. The result is the write end of `release` when
    // `hold` is true, and -1 when the child has been killed or the pipes could not be made.
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return -1;
    const pid_t child = ::fork();
    // The child has to close its own copy of the write end of `release`. While that copy is open,
    // its read further down would not see the end of the pipe when the parent closes the other
    // one, and the child would wait forever.
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // The connection is opened after the fork, since an SQLite connection must not be carried
        // from one process into another.
        ffstest::FileWriter writer(file);
        for (const std::string& sql : write) writer.Exec(sql);
        const char done = 'y';
        // SIGKILL leaves no chance to roll back, checkpoint or close, so the journal or
        // write-ahead log stays beside the database as it was at that moment. An orderly exit
        // could clean up the very state that the test needs.
        if (::write(ready[1], &done, 1) != 1 || !hold) ::kill(::getpid(), SIGKILL);
        char ignored;
        // Blocks until the parent closes its end, which keeps the lock in place meanwhile. _exit
        // then ends the child without running the exit handlers or flushing the stream buffers
        // that it inherited from the test process.
        while (::read(release[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char done = 'n';
    // Waits until the child has run its statements, so the caller finds the lock or the leftover
    // files in place. As the parent has closed its own write end of `ready`, a child that dies
    // early ends this wait too.
    if (::read(ready[0], &done, 1) != 1) done = 'n';
    ::close(ready[0]);
    // Waiting for the killed child makes sure that its locks are gone before the caller opens the
    // file. What remains is the state on disk, not a living writer.
    if (!hold) {
        ::close(release[1]);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    // The caller owns this descriptor. It has to close it to let the child end, and then reap the
    // child.
    return release[1];
}

// A library that another process is writing, or that a writer left half-done, says why it cannot be
// read rather than that it is no central library.
TEST(LibraryCheckTest, LibraryInUseSaysTheCause) {
    const ffstest::TempDir temp;
    const struct {
        const char* label;
        // Statements for the child. For the hot journal, a cache of 2 pages cannot hold a blob of
        // 200000 bytes, so SQLite writes changed pages into the database before any commit, and
        // the journal is then needed to undo them. For the log, automatic checkpoints are off, so
        // the change stays in the "-wal" file.
        std::vector<std::string> write;
        bool hold;
        // A suffix of the library's path whose file is deleted once the child is dead, or null for
        // none. Taking away "-shm" leaves a write-ahead log without the shared memory file that
        // belongs to it.
        const char* removed;
        const char* cause;
    } cases[] = {
        {"locked by a writer",
         {"PRAGMA journal_mode = DELETE", "BEGIN EXCLUSIVE", "CREATE TABLE y(x)"},
         true,
         nullptr,
         "a writer holds the file locked"},
        {"hot journal",
         {"PRAGMA journal_mode = DELETE", "PRAGMA cache_size = 2", "BEGIN IMMEDIATE",
          "CREATE TABLE filler(x)", "INSERT INTO filler VALUES(randomblob(200000))"},
         false,
         nullptr,
         "a writer stopped in the middle of a change and left a hot journal"},
        {"write-ahead log without its shared memory",
         {"PRAGMA journal_mode = WAL", "PRAGMA wal_autocheckpoint = 0", "CREATE TABLE y(x)"},
         false,
         "-shm",
         "its write-ahead log ('"},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CSoundLibrary library(temp, std::to_string(++folder));
        const std::string file = library.File("Lib.clb");
        const int holder = InChild(file, c.write, c.hold);
        if (c.removed != nullptr) boost::filesystem::remove(file + c.removed);
        const SRun list = library.Run("list");
        // The same cause gives different statuses: list cannot go on without the library and ends
        // with 2, while check reports the cause as an error on the file and ends with 1.
        EXPECT_EQ(list.status, 2);
        EXPECT_THAT(list.err, HasSubstr("cannot open the central library '" + file + "': " + c.cause));
        const SRun check = library.Run("check");
        EXPECT_EQ(check.status, 1);
        EXPECT_THAT(check.out, HasSubstr(file + ": error: the central library cannot be read: " + c.cause));
        // Closed after both runs, since each of them must meet the lock. The child then sees the
        // end of its pipe and exits, and the wait reaps it. For the killed writers there is no
        // child left, and the wait returns at once.
        if (holder >= 0) ::close(holder);
        ::wait(nullptr);
    }
}

// list --schemes names every scheme of the library, the default one too when it lists nothing, and
// needs no scheme to exist.
TEST(LibraryCheckTest, ListSchemesNamesEverySchemeInEachFormat) {
    const ffstest::TempDir temp;
    CSoundLibrary library(temp, "lib");
    // The scheme comes into being with its first partition and is not a default one. Its name has
    // a comma and quotes, so it needs quoting in CSV and escaping in JSON. Resistors is now in two
    // schemes and counts in both, giving 2 parts partitions for Main and 1 for this one.
    library.Fixture().AddPartsPartition("Spare, \"old\"", "Resistors");
    library.Write();
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--schemes"},
         "SCHEME        DEFAULT  PARTS  SYMBOLS\n"
         "Main          yes      2      1\n"
         "Spare, \"old\"           1      0\n"},
        {{"--schemes", "-f", "csv"},
         "Scheme,Default,Parts,Symbols\nMain,yes,2,1\n\"Spare, \"\"old\"\"\",,1,0\n"},
        {{"--schemes", "-f", "jsonl"},
         "{\"scheme\": \"Main\", \"default\": true, \"parts\": 2, \"symbols\": 1}\n"
         "{\"scheme\": \"Spare, \\\"old\\\"\", \"default\": false, \"parts\": 1, \"symbols\": 0}\n"},
        // With the scheme asked for missing, the data sources cannot be listed, the schemes can.
        {{"--schemes", "--scheme", "Nope", "-f", "csv", "--no-header"},
         "Main,yes,2,1\n\"Spare, \"\"old\"\"\",,1,0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const SRun run = library.Run("list", c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_THAT(run.err, IsEmpty());
    }
    // The counterpart of the last case: without --schemes the same unknown scheme makes list fail,
    // as its data sources are then needed.
    EXPECT_EQ(library.Run("list", {"--scheme", "Nope"}).status, 2);
}

TEST(LibraryCheckTest, ConfigurationEntriesNotUnderstoodAreNamedWithTheirLines) {
    const ffstest::TempDir temp;
    const CSoundLibrary library(temp, "lib");
    library.WriteFile("DataSources.xml",
                      "<dbc>\n"
                      "  <extendedconfig>\n"
                      "    <Datasources>\n"
                      "      <Datasource name=\"Parts:*\">\n"
                      "        <Propery name=\"Part Number\" load=\"1\"/>\n"
                      "        <Property name=\"Value\" lod=\"1\"/>\n"
                      "        <Property name=\"Label\" load=\"yes\"/>\n"
                      "        <Property load=\"1\"/>\n"
                      "      </Datasource>\n"
                      "      <Datasource name=\"Parts:*\"/>\n"
                      "      <Datasorce name=\"Symbols:*\"/>\n"
                      "      <Datasource name=\"Parts:Inductors\"/>\n"
                      "    </Datasources>\n"
                      "    <Datasources/>\n"
                      "  </extendedconfig>\n"
                      "</dbc>\n");
    const std::string file = library.File("DataSources.xml");
    const SRun run = library.Run("check");
    EXPECT_EQ(run.status, 1);
    // Filtering by the configuration's path drops the summary line, which names Lib.clb. The rest
    // must be these eight findings in the order of their lines: seven errors, and one warning for
    // a key that is well formed but selects nothing.
    EXPECT_EQ(
        Lines(run.out, file),
        (std::vector<std::string>{
            file + ":5: error: element <Propery> is not understood; it is read as <Property name=\"Part "
                   "Number\">",
            file + ":6: error: attribute lod=\"1\" of <Property> is not understood",
            file + ":7: error: load=\"yes\" of property 'Label' is not understood and counts as 0 (only "
                   "\"1\" sets it)",
            file + ":8: error: <Property> has no name, so it configures no property",
            file + ":10: error: a second <Datasource name=\"Parts:*\"> is not read",
            file + ":11: error: element <Datasorce> in <Datasources> is not understood (only <Datasource> is "
                   "read)",
            file +
                ":12: warning: <Datasource name=\"Parts:Inductors\"> selects no data source of this library "
                "(keys are *, TYPE:* or TYPE:NAME, letter case counting)",
            file + ":14: error: a second <Datasources> is not read",
        }));

    // The same entries are warnings of a search, which goes on.
    const SRun search = library.Run("search");
    EXPECT_EQ(search.status, 0);
    EXPECT_THAT(search.err, HasSubstr("ffsearch: warning: " + file +
                                      ":6: attribute lod=\"1\" of <Property> is not understood\n"));
    // All eight entries come back as warnings, the seven that check calls errors included. The
    // filter does not name the file, so the count also shows that the search warned of nothing
    // else.
    EXPECT_EQ(Lines(search.err, "ffsearch: warning: ").size(), 8u);
}

TEST(LibraryCheckTest, WarningsAloneLeaveTheCheckPassing) {
    const ffstest::TempDir temp;
    const CSoundLibrary library(temp, "lib");
    // Plain text without a "U" line may be a symbol that has no properties, so it is a warning,
    // unlike the file with control bytes in the fault cases, which is an error.
    library.WriteFile("SymbolLibs/Discrete/sym/cap.1", "V 54\n");
    const SRun run = library.Run("check");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr(library.File("SymbolLibs/Discrete/sym/cap.1") +
                                   ": warning: the symbol file holds no property line\n"));
    EXPECT_THAT(run.out, HasSubstr(": 0 errors, 1 warning\n"));
}

TEST(LibraryCheckTest, WhatCannotBeCheckedExitsWithTwo) {
    const ffstest::TempDir temp;
    const CSoundLibrary library(temp, "lib");
    const struct {
        // Complete argument lists, as Run would add a library and a configuration of its own. The
        // last two cases show that a file named by an option must exist: a missing --search-db
        // ends with 2, while a search.db that is missing from its usual place is an error finding
        // with status 1.
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"check", "--library", library.File("Missing.clb")},
         "the central library '" + library.File("Missing.clb") + "' is missing"},
        {{"check", "--library", library.File("Lib.clb"), "--scheme", "Nope"},
         "the central library '" + library.File("Lib.clb") + "' has no search scheme 'Nope'"},
        {{"check", "--library", library.File("Lib.clb"), "--config", library.File("none.xml")},
         "the configuration file '" + library.File("none.xml") + "' is missing"},
        {{"check", "--library", library.File("Lib.clb"), "--search-db", library.File("none.db")},
         "the search database '" + library.File("none.db") + "' is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::ostringstream out, err;
        EXPECT_EQ(ffsearch::RunApp(c.args, out, err), 2);
        EXPECT_EQ(err.str(), "ffsearch: cannot check: " + c.message + "\n");
        // A check that could not be made writes nothing to the output, not even a summary that
        // could be taken for a result.
        EXPECT_THAT(out.str(), IsEmpty());
    }
    std::ostringstream out, err;
    EXPECT_EQ(ffsearch::RunApp({"check", "--library", library.File("Lib.clb"), "Resistors"}, out, err), 2);
    EXPECT_THAT(err.str(), HasSubstr("command check takes no arguments"));
}

TEST(LibraryCheckTest, ListWarnsOfUnusablePartitionsAndSearchDatabase) {
    const ffstest::TempDir temp;
    const CSoundLibrary library(temp, "lib");
    library.Remove("Resistors.pdb");
    ffstest::ZeroTableRoot(library.File("Capacitors.pdb"), "pdb_parts");
    library.Sql("search.db", "DROP TABLE SymbolNames;");
    // Adds a partition of kind 5, which the tool does not know, and one of kind 13, which it takes
    // for a symbol partition and whose folder does not exist. Both are also entered in scheme 1,
    // so that list comes upon them.
    library.Sql("Lib.clb",
                "INSERT INTO lib_partitions VALUES(50, 'Odd', 5, 'Odd', NULL);"
                "INSERT INTO lib_scheme_partitions VALUES(1, 90, 50);"
                "INSERT INTO lib_partitions VALUES(51, 'Gone', 13, 'Gone', NULL);"
                "INSERT INTO lib_scheme_partitions VALUES(1, 91, 51);");
    const SRun run = library.Run("list");
    EXPECT_EQ(run.status, 0);
    // The empty filter takes in the whole error output, so both the set of warnings and their
    // order are fixed: parts databases, the partition of unknown kind, the symbol folder, then the
    // search database. None of them stops list, which ends with 0.
    EXPECT_EQ(Lines(run.err, ""), (std::vector<std::string>{
                                      "ffsearch: warning: " + library.File("Resistors.pdb") +
                                          ": the parts database of partition 'Resistors' is missing",
                                      "ffsearch: warning: " + library.File("Capacitors.pdb") +
                                          ": the parts database of partition 'Capacitors' is damaged "
                                          "(database disk image is malformed)",
                                      "ffsearch: warning: " + library.File("Lib.clb") +
                                          ": partition 'Odd' of search scheme 'Main' is of kind 5, which "
                                          "ffsearch does not know, so it is not searched",
                                      "ffsearch: warning: " + library.File("SymbolLibs/Gone") +
                                          ": the folder of symbol partition 'Gone' is missing",
                                      "ffsearch: warning: " + library.File("search.db") +
                                          ": the search database has another shape: no table 'SymbolNames'",
                                  }));
}

TEST(LibraryCheckTest, FindingsAreWrittenInEachFormat) {
    const ffstest::TempDir temp;
    const CSoundLibrary library(temp, "lib");
    library.Remove("Resistors.pdb");
    library.WriteFile("DataSources.xml", "<dbc>\n<extendedconfig/>\n<Datasorce/>\n</dbc>\n");
    // One finding of a whole file, one with a line.
    const std::string pdb = library.File("Resistors.pdb"), xml = library.File("DataSources.xml");
    const std::string missing = "the parts database of partition 'Resistors' is missing";
    const std::string unknown =
        "element <Datasorce> in <dbc> is not understood (only <extendedconfig> is read)";
    // A finding on a whole file has no line number. JSON writes null for it, CSV leaves the field
    // empty, and the text form drops the ":LINE" part.
    const std::string pdbJson = "{\"path\": \"" + pdb +
                                "\", \"line\": null, \"severity\": \"error\", \"message\": \"" + missing +
                                "\"}";
    const std::string xmlJson =
        "{\"path\": \"" + xml + "\", \"line\": 3, \"severity\": \"error\", \"message\": \"" + unknown + "\"}";
    // Written without quoting, which holds as long as the paths and both messages contain no
    // comma, quote or line break.
    const std::string csvRows = pdb + ",,error," + missing + "\n" + xml + ",3,error," + unknown + "\n";
    const struct {
        std::vector<std::string> options;
        // The summary line belongs to the text form alone. The machine-readable forms hold nothing
        // but findings, so a reader need not skip a last line of another shape. "jsonl" puts one
        // object on each line, and "json" wraps the same objects in an array.
        std::string out;
    } cases[] = {
        {{},
         pdb + ": error: " + missing + "\n" + xml + ":3: error: " + unknown + "\n" + library.File("Lib.clb") +
             ": 2 errors, 0 warnings\n"},
        {{"-f", "csv"}, "Path,Line,Severity,Message\n" + csvRows},
        {{"-f", "csv", "--no-header"}, csvRows},
        {{"-f", "jsonl"}, pdbJson + "\n" + xmlJson + "\n"},
        {{"-f", "json"}, "[\n  " + pdbJson + ",\n  " + xmlJson + "\n]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        const SRun run = library.Run("check", c.options);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_THAT(run.err, IsEmpty());
    }
}

TEST(LibraryCheckTest, TextFromFilesReachesTheTerminalFiltered) {
    const ffstest::TempDir temp;
    const CSoundLibrary library(temp, "lib");
    // The tabs are written as character references because an XML parser turns a literal tab in an
    // attribute into a space. The reference brings a real tab into the value, so it is the tool's
    // own filter that gets tested.
    library.WriteFile("DataSources.xml",
                      "<dbc><extendedconfig><Datasources><Datasource name=\"Parts:*\">"
                      "<Property name=\"a&#x9;b\" load=\"&#x9;1\"/></Datasource></Datasources>"
                      "</extendedconfig></dbc>\n");
    for (const char* command : {"check", "list"}) {
        SCOPED_TRACE(command);
        // The table name reaches the output because the search database has no such table and the
        // message quotes it. This covers text from the command line, next to the text from the
        // configuration file.
        const SRun run = library.Run(command, {"--table", "Sym\x1b]0;title\x07"});
        // check writes its findings to the output and list its warnings to the error stream.
        // Joining the two lets one set of expectations serve both commands.
        const std::string shown = run.out + run.err;
        // The three bytes EF BF BD are U+FFFD in UTF-8, which stands in for the escape and for the
        // bell, one for each. A tab becomes a space instead, as the next expectation shows.
        EXPECT_THAT(shown, HasSubstr("no table 'Sym\xEF\xBF\xBD]0;title\xEF\xBF\xBD'"));
        EXPECT_THAT(shown, HasSubstr("load=\" 1\" of property 'a b'"));
        EXPECT_EQ(shown.find_first_of("\x1b\x07\t"), std::string::npos);
    }
}

TEST(LibraryCheckTest, EntitiesInValuesAreShownAsWritten) {
    const ffstest::TempDir temp;
    const CSoundLibrary library(temp, "lib");
    library.WriteFile("DataSources.xml",
                      "<!DOCTYPE dbc [<!ENTITY big \"" + std::string(1000, 'x') +
                          "\">]>\n<dbc><extendedconfig><Datasources><Datasource name=\"*\">\n"
                          "<Property name=\"Value\" load=\"&big;&big;\"/></Datasource></Datasources>"
                          "</extendedconfig></dbc>\n");
    const SRun run = library.Run("check");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr(":3: error: load=\"&big;&big;\" of property 'Value' is not understood"));
}

}  // namespace
