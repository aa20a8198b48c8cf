/*
 * Checks the provider that takes its data sources from a central library file: which partitions
 * become data sources, which folder each one searches, and what happens when the library cannot be
 * opened. A test describes schemes and partitions in the fixture, writes the library file and then
 * builds the provider, whose data source names are ready once it is constructed. Symbol files are
 * plain files placed beside the library, and they are listed and read when a search starts.
 * Searches then run through GetFirst and GetNext, and the tests compare the resulting rows by
 * column name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport/RecordingObserver.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestSettings.h"
#include "testsupport/libdb/LibraryFixture.h"
#include <ffsearch/host/MultiValue.h>
#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/host/libdb/LibraryFolder.h>
#include <ffsearch/providers/symbols/CSymbolDataProviderCL.h>
#include <ffsearch/providers/symbols/SymbolLibsDirectory.h>

namespace {

using FreeFormSearch::CSymbolDataProviderCL;
using SearchPlugin::CColumnSet;
using SearchPlugin::CRow;
using SearchPlugin::PlaceInfo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Cells = std::map<std::string, std::string>;

// Each case runs in two steps: GetLibraryFolder cuts the folder from the library file's path, then
// SymbolLibsDirectory appends "SymbolLibs" and the partition. For "/srv/lib//central.db" with
// "Caps", the doubled separator collapses and the result is "/srv/lib/SymbolLibs/Caps".
TEST(SymbolLibsDirectoryTest, JoinsLibraryDirectorySymbolLibsAndPartition) {
    const struct {
        std::string libraryFile;
        std::string partition;
        std::string expected;
    } cases[] = {
        {"/srv/lib/central.db", "Resistors", "/srv/lib/SymbolLibs/Resistors"},
        {"rel/dir/central.db", "Resistors", "rel/dir/SymbolLibs/Resistors"},
        {"./central.db", "Resistors", "./SymbolLibs/Resistors"},
        {"central.db", "Resistors", "SymbolLibs/Resistors"},    // no directory: relative
        {"/central.db", "Resistors", "/SymbolLibs/Resistors"},  // the root keeps its separator
        {"", "Resistors", "SymbolLibs/Resistors"},
        {"/srv/lib/central.db", "", "/srv/lib/SymbolLibs"},  // no partition: nothing appended
        {"/srv/lib//central.db", "Caps", "/srv/lib/SymbolLibs/Caps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.libraryFile + " + " + c.partition);
        std::string folder;
        ASSERT_TRUE(GetLibraryFolder(c.libraryFile, &folder));
        EXPECT_EQ(FreeFormSearch::SymbolLibsDirectory(folder, c.partition), c.expected);
    }
    // A library named by a URI has no folder.
    std::string folder = "unchanged";
    EXPECT_FALSE(GetLibraryFolder("postgresql://db.example/central", &folder));
    // A failed call must leave the output string as it was.
    EXPECT_EQ(folder, "unchanged");
}

// WorkingDirectory makes `path` the working directory for its lifetime.
class WorkingDirectory {
public:
    // A throw here leaves the process where it was, since chdir is the last step; the destructor
    // does not run for an object whose constructor threw.
    explicit WorkingDirectory(const std::string& path) {
        char buffer[PATH_MAX];
        if (::getcwd(buffer, sizeof(buffer)) == nullptr) throw std::runtime_error("getcwd failed");
        m_previous = buffer;
        if (::chdir(path.c_str()) != 0) throw std::runtime_error("chdir failed");
    }
    // The result is dropped because a destructor has no good way to report a failure.
    ~WorkingDirectory() { static_cast<void>(::chdir(m_previous.c_str())); }
    // A copy would change the working directory back a second time, at the end of its own life.
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::string m_previous;
};

class CentralLibrarySymbolsTest : public ::testing::Test {
protected:
    // MakeLibrary writes the library into the test folder and gives the library file's path.
    std::string MakeLibrary() { return m_library.Write(m_dir.Path(), "central.db"); }

    // Symbol files sit in a "sym" folder below the partition's folder, while the data source's
    // path ends at the partition. The library file is not touched, so a partition can be listed
    // without a folder.
    void WriteSymbol(const std::string& partition, const std::string& name, const std::string& bytes) {
        m_dir.Write("SymbolLibs/" + partition + "/sym/" + name, bytes);
    }

    // GetFirst tells whether there is a first row, and GetNext fills a row and tells whether
    // another follows. The last row therefore arrives together with false and must still be kept.
    std::vector<Cells> Search(CSymbolDataProviderCL& provider, const std::string& ds) {
        std::vector<Cells> rows;
        ffstest::RecordingObserver observer;
        for (bool more = provider.GetFirst(observer, ds); more;) {
            // A fresh row for each call: GetNext leaves cells that the current symbol lacks, so a
            // reused row would carry over values from the symbol before.
            CRow row;
            more = provider.GetNext(row);
            Cells cells;
            // A row is keyed by iterators into the provider's column set, so the name is copied
            // out to make rows comparable by text.
            for (const auto& cell : row) cells[cell.first->first] = cell.second;
            rows.push_back(cells);
        }
        return rows;
    }

    ffstest::TempDir m_dir;
    ffstest::TestSettings m_settings;
    ffstest::LibraryFixture m_library;
};

TEST_F(CentralLibrarySymbolsTest, RegistersTheSchemesSymbolPartitions) {
    m_library.AddScheme("Main", true)
        .AddSymbolPartition("Main", "Resistors")
        .AddSymbolPartition("Main", "Caps", "group\\sub/Caps")  // listed with a directory part
        .AddSymbolPartition("Main", "HOLMARQSYS")
        .AddSymbolPartition("Main", "holmarqsys")  // only the exact name is skipped
        .AddPartsPartition("Main", "Parts")
        .AddSymbolPartition("Other", "Elsewhere");
    CSymbolDataProviderCL provider("PL Symbols", m_settings, MakeLibrary(), "Main");

    // The names come sorted without regard to letter case, which puts "holmarqsys" between "Caps"
    // and "Resistors". The parts partition and the partition of scheme "Other" are absent.
    EXPECT_THAT(provider.GetDSNames(), ElementsAre("Caps", "holmarqsys", "Resistors"));
    const CColumnSet placeInfoOnly{{PlaceInfo::PI_COLUMN_NAME, 2}};
    for (const char* name : {"Caps", "holmarqsys", "Resistors"}) {
        SCOPED_TRACE(name);
        const CColumnSet columns = provider.Columns(name);
        ASSERT_EQ(columns.size(), 1u);
        // Comparing the elements also compares the column kind, 2, which a lookup in the set
        // ignores.
        EXPECT_EQ(*columns.begin(), *placeInfoOnly.begin());
    }
    EXPECT_THAT(provider.Columns("HOLMARQSYS"), IsEmpty());
    EXPECT_STREQ(provider.GetType(), "PL Symbols");
}

TEST_F(CentralLibrarySymbolsTest, SearchesThePartitionFoldersUnderSymbolLibs) {
    m_library.AddScheme("Main", true)
        .AddSymbolPartition("Main", "Resistors")
        .AddSymbolPartition("Main", "Caps", "group/Caps")
        .AddSymbolPartition("Main", "Empty");
    // R2 is written before R1 so that the row order checked below comes from the symbol names, not
    // from the order of writing.
    WriteSymbol("Resistors", "R2", "U 1 2 3 4 5 6 Value=2k\r\n");
    WriteSymbol("Resistors", "R1", "U 1 2 3 4 5 6 Value=1k\r\n");
    WriteSymbol("Caps", "C1", "U 1 2 3 4 5 6 Value=1n\n");
    CSymbolDataProviderCL provider("PL Symbols", m_settings, MakeLibrary(), "");  // default scheme

    const std::vector<Cells> rows = Search(provider, "Resistors");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("Value"), "1k");
    EXPECT_EQ(rows[0].at("Symbol"), SearchPlugin::CMultiValueTagger::Tag("Resistors:R1"));
    EXPECT_EQ(rows[1].at("Symbol"), SearchPlugin::CMultiValueTagger::Tag("Resistors:R2"));
    PlaceInfo placeInfo;
    ASSERT_TRUE(PlaceInfo::Parse(rows[1].at(PlaceInfo::PI_COLUMN_NAME), placeInfo));
    EXPECT_EQ(placeInfo.Get(PlaceInfo::PI_KEYWORD_DSTYPE), "PL Symbols");
    EXPECT_EQ(placeInfo.Get(PlaceInfo::PI_KEYWORD_DSNAME), "Resistors");
    // The place-information column stays the kind-2 column it was registered as.
    EXPECT_EQ(provider.Columns("Resistors").find({PlaceInfo::PI_COLUMN_NAME, 0})->second, 2);

    // The partition listed as "group/Caps" is searched in "SymbolLibs/Caps": only the last part of
    // the listed path counts.
    const std::vector<Cells> caps = Search(provider, "Caps");
    ASSERT_EQ(caps.size(), 1u);
    EXPECT_EQ(caps[0].at("Symbol"), SearchPlugin::CMultiValueTagger::Tag("Caps:C1"));

    // A registered partition without a folder finds nothing.
    EXPECT_THAT(Search(provider, "Empty"), IsEmpty());
}

TEST_F(CentralLibrarySymbolsTest, LibraryFileWithoutADirectoryGivesRelativeFolders) {
    m_library.AddScheme("Main", true).AddSymbolPartition("Main", "Resistors");
    MakeLibrary();
    WriteSymbol("Resistors", "R1", "U 1 2 3 4 5 6 Value=1k");

    // The data source's path is the relative "SymbolLibs/Resistors", so the working directory must
    // stay in place through the search, not just while the provider is built. Being declared
    // first, this object outlives the provider and still goes back before the fixture's folder is
    // destroyed.
    const WorkingDirectory inLibraryFolder(m_dir.Path());
    CSymbolDataProviderCL provider("Symbols", m_settings, "central.db", "Main");
    const std::vector<Cells> rows = Search(provider, "Resistors");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Value"), "1k");
}

TEST_F(CentralLibrarySymbolsTest, NamesThatMeetAreRegisteredAsTheNameSetAllows) {
    m_library.AddScheme("Main", true)
        .AddSymbolPartition("Main", "Dup", "a/Dup")
        .AddSymbolPartition("Main", "Dup", "b\\Dup")
        .AddSymbolPartition("Main", "Mixed")
        .AddSymbolPartition("Main", "MIXED");
    // An empty file is enough, because a symbol without properties still gives a row with its
    // "Symbol" cell.
    WriteSymbol("MIXED", "M1", "");
    CSymbolDataProviderCL provider("Symbols", m_settings, MakeLibrary(), "Main");

    // The name set ignores letter case and keeps the first; the records are kept apart.
    EXPECT_THAT(provider.GetDSNames(), ElementsAre("Dup", "Mixed"));
    EXPECT_EQ(provider.Columns("MIXED").size(), 1u);
    // Records are found by exact spelling, so "Mixed" searches its own folder, which does not
    // exist here, although the name set treats both spellings as one. This relies on a file system
    // that tells letter case apart.
    EXPECT_THAT(Search(provider, "Mixed"), IsEmpty());
    const std::vector<Cells> rows = Search(provider, "MIXED");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Symbol"), SearchPlugin::CMultiValueTagger::Tag("MIXED:M1"));
}

TEST_F(CentralLibrarySymbolsTest, LibraryThatDoesNotOpenGivesNoDataSources) {
    m_library.AddScheme("Main", true).AddSymbolPartition("Main", "Resistors");
    const std::string libraryFile = MakeLibrary();
    const std::string garbage = m_dir.Write("garbage.db", "not a library at all");
    for (const std::string& file : {m_dir.File("absent.db"), garbage, std::string()}) {
        SCOPED_TRACE(file);
        CSymbolDataProviderCL provider("Symbols", m_settings, file, "Main");
        EXPECT_THAT(provider.GetDSNames(), IsEmpty());
        // The provider stays valid without any data source; a library that fails to open shows
        // only in the empty name list.
        EXPECT_TRUE(provider.IsValid());
    }
    // Here the library file itself is good, so the empty list comes from the scheme name alone.
    CSymbolDataProviderCL unknownScheme("Symbols", m_settings, libraryFile, "No such scheme");
    EXPECT_THAT(unknownScheme.GetDSNames(), IsEmpty());
}

}  // namespace
