/*
 * Checks the parts provider through its public calls, against library and parts database files
 * made in a temporary directory. A test first describes partitions and parts in m_library, then
 * makes the provider, since registration happens in the constructor; files damaged or changed
 * after that show what is read once and what is read per search. The groups cover registration,
 * validity, the GetFirst and GetNext protocol, growing column sets, modification times, locking
 * and the shared symbol names.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/filesystem.hpp>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include <ffsearch/config/DataSourceConfigurationCreator.h>
#include <ffsearch/host/win/FileTime.h>
#include <ffsearch/module/CriticalSectionGuard.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>
#include <ffsearch/providers/parts/PartsProviderTest.h>

namespace ffstest {
namespace {

using FreeFormSearch::CPdbDataProvider;
using SearchPlugin::CColumnSet;
using SearchPlugin::CNameSet;
using SearchPlugin::PlaceInfo;
using ::testing::ElementsAre;

// The columns of a data source that has not been searched, as registration sets them. Searching
// adds to them, so equality with this value shows that a source was left alone.
const CColumnSet kFreshColumns = {{PlaceInfo::PI_COLUMN_NAME, 2}};

// Keeps the order of the rows, so callers can check the delivery order too. A row without a part
// number makes at() throw and fails the test.
std::vector<std::string> PartNumbers(const std::vector<Cells>& rows) {
    std::vector<std::string> numbers;
    for (const Cells& row : rows) numbers.push_back(row.at("Part Number"));
    return numbers;
}

// DirectoryState lists every file below `folder` with its size and write time, to show that
// nothing was written.
std::map<std::string, std::pair<uintmax_t, std::time_t>> DirectoryState(const std::string& folder) {
    std::map<std::string, std::pair<uintmax_t, std::time_t>> state;
    for (boost::filesystem::recursive_directory_iterator it(folder), end; it != end; ++it) {
        const auto& path = it->path();
        // Directories are listed as well, with size 0 because file_size reports an error for them.
        // A file created in the tree therefore shows up as a new key.
        state[path.string()] = {
            boost::filesystem::is_regular_file(path) ? boost::filesystem::file_size(path) : 0,
            boost::filesystem::last_write_time(path)};
    }
    return state;
}

// Adds nothing to the base fixture; like the other empty fixtures below, it gives its group of
// tests a suite name of its own.
class PartsProviderRegistrationTest : public PartsProviderTest {};

// Four partitions must drop out, each for a different reason: HOLMARQSYS is the reserved name,
// Gone has no file, Symbols has another partition type and Elsewhere belongs to another scheme.
// The lower-case holmarqsys stays because the reserved name is compared exactly.
TEST_F(PartsProviderRegistrationTest, RegistersExistingPartitionsUnderTheirBareNames) {
    m_library.AddPartsPartition(kScheme, "A")
        .AddPartsPartition(kScheme, "B")
        .AddPartsPartition(kScheme, "HOLMARQSYS")
        .AddPartition(kScheme, {"Caps", ffstest::kPartsPartition, "C:\\Lib\\Parts/Caps.PDB", "", true})
        .AddPartition(kScheme, {"Gone", ffstest::kPartsPartition, "", "", false})
        .AddPartition(kScheme, {"holmarqsys", ffstest::kPartsPartition, "", "", true})
        .AddSymbolPartition(kScheme, "Symbols")
        .AddPartsPartition("Other", "Elsewhere");
    const auto provider = MakeProvider();

    EXPECT_THAT(provider->GetDSNames(), ElementsAre("A", "B", "Caps", "holmarqsys"));
    EXPECT_EQ(kFreshColumns, provider->Columns("Caps"));
    EXPECT_TRUE(provider->Columns("HOLMARQSYS").empty());
    EXPECT_TRUE(provider->Columns("Gone").empty());
}

// The default scheme is reached by "(Default)" in any case or by an empty name, and "other" finds
// "Other". Names are not trimmed: " (Default)" with a leading space matches no scheme and gives an
// empty list, as "Unknown" does.
TEST_F(PartsProviderRegistrationTest, ResolvesTheSchemeToList) {
    m_library.AddScheme("Other").AddPartsPartition(kScheme, "A").AddPartsPartition("Other", "B");
    const struct {
        std::string scheme;
        std::vector<std::string> names;
    } cases[] = {{"(Default)", {"A"}}, {"(dEFAULT)", {"A"}}, {"", {"A"}},    {"Other", {"B"}},
                 {"other", {"B"}},     {" (Default)", {}},   {"Unknown", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("scheme '" + c.scheme + "'");
        const auto provider = MakeProvider(c.scheme);
        const CNameSet names = provider->GetDSNames();
        EXPECT_EQ(c.names, std::vector<std::string>(names.begin(), names.end()));
    }
}

// The name set ignores case and keeps the first spelling, so three listings show as the single
// name "Res". The records behind it are keyed by exact case, so "RES" can still be searched and
// reads its own file, upper.pdb, which holds R9.
TEST_F(PartsProviderRegistrationTest, PartitionListedTwiceOrInTwoCasesStaysSearchable) {
    m_library.AddPartsPartition(kScheme, "Res")
        .AddPartsPartition(kScheme, "Res")
        .AddPartition(kScheme, {"RES", ffstest::kPartsPartition, "", "upper.pdb", true})
        .AddPart("Res", "R1")
        .AddPart("RES", "R9");
    const auto provider = MakeProvider();

    EXPECT_THAT(provider->GetDSNames(), ElementsAre("Res"));
    EXPECT_EQ(kFreshColumns, provider->Columns("RES"));
    EXPECT_THAT(PartNumbers(Search(*provider, "Res")), ElementsAre("R1"));
    EXPECT_THAT(PartNumbers(Search(*provider, "RES")), ElementsAre("R9"));
}

TEST_F(PartsProviderRegistrationTest, FixedAnswersAndConfigurationCreator) {
    m_library.AddPartsPartition(kScheme, "A");
    const auto provider = MakeProvider();

    EXPECT_STREQ(kType, provider->GetType());
    EXPECT_EQ(7, provider->Priority());
    EXPECT_FALSE(provider->IsLive());
    EXPECT_TRUE(provider->Repair("A"));
    // Repair answers true without regard to whether the name is registered.
    EXPECT_TRUE(provider->Repair("unknown"));
    EXPECT_EQ("", provider->GetRepairDetails("A"));
    // The creator is asked for through the general interface pointer; the cast shows that the
    // class specific to parts comes back.
    const boost::shared_ptr<SearchPlugin::IDataProvider> shared(MakeProvider());
    EXPECT_NE(nullptr, dynamic_cast<FreeFormSearch::PartsDataSourceConfigurationCreator*>(
                           FreeFormSearch::DPConfiguration::ExtractConfigCreator(shared).get()));
}

class PartsProviderValidityTest : public PartsProviderTest {};

TEST_F(PartsProviderValidityTest, ValidWithALoadedLibrary) {
    m_library.AddPartsPartition(kScheme, "A");
    const auto provider = MakeProvider();
    EXPECT_TRUE(provider->initialize());
    EXPECT_TRUE(provider->IsValid());
}

// A library that fails to load must leave a provider that answers every call: invalid, with no
// data sources, so GetFirst finds no record and GetNext has no search to continue. The row passed
// in stays empty.
TEST_F(PartsProviderValidityTest, UnusableLibraryFileMakesTheProviderInvalidButHarmless) {
    m_library.AddPartsPartition(kScheme, "A").AddPart("A", "P1");
    const std::string good = MakeLibrary();
    const std::string bytes = ReadFile(good);
    std::string flipped = bytes;
    // Inverts every bit of the first 100 bytes, or of fewer in a shorter file; 0x00 becomes 0xFF,
    // for example. The rest of the file stays intact.
    for (size_t i = 0; i < 100 && i < flipped.size(); ++i) flipped[i] = static_cast<char>(~flipped[i]);
    MakeSqliteFile(m_dir.File("other.db"), "CREATE TABLE t(x);");
    const std::string searchDatabase = WriteSearchDatabase();

    const struct {
        std::string name;
        std::string path;
    } cases[] = {{"missing", m_dir.File("none.db")},
                 {"empty path", ""},
                 {"empty file", m_dir.Write("empty.db", "")},
                 {"truncated", m_dir.Write("truncated.db", bytes.substr(0, bytes.size() / 3))},
                 {"flipped header", m_dir.Write("flipped.db", flipped)},
                 {"text", m_dir.Write("text.db", "not a library\n")},
                 {"other schema", m_dir.File("other.db")},
                 {"directory", m_dir.MakeDir("folder.db")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken after the damaged files and the search database exist, so that a difference can
        // come only from the provider. For the "missing" case this also shows that opening a path
        // does not create it.
        const auto before = DirectoryState(m_dir.Path());
        CPdbDataProvider provider(kType, m_settings, searchDatabase, c.path, kTable, "(Default)");
        EXPECT_FALSE(provider.initialize());
        EXPECT_FALSE(provider.IsValid());
        EXPECT_TRUE(provider.GetDSNames().empty());
        RecordingObserver observer;
        EXPECT_FALSE(provider.GetFirst(observer, "A"));
        SearchPlugin::CRow row;
        EXPECT_FALSE(provider.GetNext(row));
        EXPECT_TRUE(row.empty());
        EXPECT_EQ(before, DirectoryState(m_dir.Path()));
    }
}

class PartsProviderSearchTest : public PartsProviderTest {};

// Parts come in the order they were added, not sorted. The result of GetNext tells whether another
// part remains, not whether the row was filled: with three parts the answers are true, true,
// false, and the third row still holds P2. A caller that drops the row on false would lose the
// last part.
TEST_F(PartsProviderSearchTest, DeliversEveryPartInFileOrderAndEndsCleanly) {
    m_library.AddPartsPartition(kScheme, "A").AddPart("A", "P3").AddPart("A", "P1").AddPart("A", "P2");
    const auto provider = MakeProvider();
    RecordingObserver observer;

    ASSERT_TRUE(provider->GetFirst(observer, "A"));
    std::vector<bool> more;
    std::vector<std::string> numbers;
    for (int i = 0; i < 3; ++i) {
        SearchPlugin::CRow row;
        more.push_back(provider->GetNext(row));
        numbers.push_back(ToCells(row)["Part Number"]);
    }
    EXPECT_THAT(more, ElementsAre(true, true, false));
    EXPECT_THAT(numbers, ElementsAre("P3", "P1", "P2"));

    // One more call ends the search and leaves the row alone; later calls stay false.
    SearchPlugin::CRow row;
    EXPECT_FALSE(provider->GetNext(row));
    EXPECT_TRUE(row.empty());
    EXPECT_FALSE(provider->GetNext(row));
    EXPECT_TRUE(row.empty());
}

// The smallest searches. With one part, the first GetNext already gives false but fills the row;
// with none, GetFirst itself gives false and no search starts.
TEST_F(PartsProviderSearchTest, SinglePartAndEmptyDatabase) {
    m_library.AddPartsPartition(kScheme, "One").AddPartsPartition(kScheme, "None").AddPart("One", "P1");
    const auto provider = MakeProvider();
    RecordingObserver observer;
    SearchPlugin::CRow row;

    EXPECT_FALSE(provider->GetNext(row)) << "no search yet";
    EXPECT_FALSE(provider->GetFirst(observer, "None"));
    EXPECT_FALSE(provider->GetNext(row));

    ASSERT_TRUE(provider->GetFirst(observer, "One"));
    EXPECT_FALSE(provider->GetNext(row));
    EXPECT_EQ("P1", ToCells(row)["Part Number"]);
    const Cells delivered = ToCells(row);
    // The row from the last delivery is passed in again on purpose: a call after the end must
    // neither clear nor change it.
    EXPECT_FALSE(provider->GetNext(row));
    EXPECT_EQ(delivered, ToCells(row));
}

TEST_F(PartsProviderSearchTest, GetFirstStartsOverAndSwitchesDataSource) {
    m_library.AddPartsPartition(kScheme, "A").AddPartsPartition(kScheme, "B");
    m_library.AddPart("A", "A1").AddPart("A", "A2").AddPart("B", "B1");
    const auto provider = MakeProvider();
    RecordingObserver observer;
    SearchPlugin::CRow row;

    // Reads one of A's two rows and leaves the search open, so the next GetFirst has to abandon
    // it. A's later search must begin at A1 again, not go on with A2.
    ASSERT_TRUE(provider->GetFirst(observer, "A"));
    EXPECT_TRUE(provider->GetNext(row));
    EXPECT_THAT(PartNumbers(Search(*provider, "B")), ElementsAre("B1"));
    EXPECT_THAT(PartNumbers(Search(*provider, "A")), ElementsAre("A1", "A2"));
    // The place information names the source being searched, here B even though A was searched
    // just before.
    EXPECT_EQ("B", Place(Search(*provider, "B").at(0)).Get(PlaceInfo::PI_KEYWORD_DSNAME));
}

// Three ways for GetFirst to fail: a file that is not a parts database, a database without parts
// and a name without a record. After each, the search begun on A must be over.
TEST_F(PartsProviderSearchTest, FailedGetFirstEndsTheEarlierSearch) {
    m_library.AddPartsPartition(kScheme, "A")
        .AddPartsPartition(kScheme, "Broken")
        .AddPartsPartition(kScheme, "Empty");
    m_library.AddPart("A", "A1").AddPart("A", "A2").AddPart("A", "A3");
    const auto provider = MakeProvider();
    // Overwritten after registration, so "Broken" keeps its record and fails only when it is
    // searched.
    m_dir.Write("lib/Broken.pdb", "garbage");
    RecordingObserver observer;

    for (const char* failing : {"Broken", "Empty", "Unknown"}) {
        SCOPED_TRACE(failing);
        ASSERT_TRUE(provider->GetFirst(observer, "A"));
        SearchPlugin::CRow row;
        // One of three parts is read, so A2 and A3 are still due. The false below therefore shows
        // that the search was ended, not that it ran out of parts.
        ASSERT_TRUE(provider->GetNext(row));
        EXPECT_FALSE(provider->GetFirst(observer, failing));
        SearchPlugin::CRow after;
        EXPECT_FALSE(provider->GetNext(after));
        EXPECT_TRUE(after.empty());
    }
    EXPECT_THAT(PartNumbers(Search(*provider, "A")), ElementsAre("A1", "A2", "A3"));
}

// Damages seven parts databases in different ways and searches each beside an intact one. The
// exact rows from a half-readable file are left open; what must hold is that the search ends, that
// "Good" still gives its 50 parts and that no file is written.
TEST_F(PartsProviderSearchTest, BrokenPartsDatabasesLeaveTheProviderUsable) {
    for (const char* name : {"Good", "Empty", "Truncated", "Flipped", "Other", "Removed", "Folder", "Text"})
        m_library.AddPartsPartition(kScheme, name);
    LibPartData data;
    data.properties = std::vector<LibProperty>{{"Value", "10k"}};
    data.pins = std::vector<LibPin>{{"1", "IN"}};
    for (const char* name : {"Good", "Truncated", "Flipped", "Removed"})
        for (int i = 0; i < 50; ++i) m_library.AddPart(name, std::string(name) + std::to_string(i), data);
    // The files must exist before they can be damaged, so the library is written here, ahead of
    // the provider.
    MakeLibrary();
    const std::string good = ReadFile(PartsFile("Truncated"));
    m_dir.Write("lib/Empty.pdb", "");
    m_dir.Write("lib/Truncated.pdb", good.substr(0, good.size() / 2));
    std::string flipped = ReadFile(PartsFile("Flipped"));
    // Starts at the middle so that the beginning of the file stays readable, then changes every
    // seventh byte. In a file of 8192 bytes these are 4096, 4103, 4110 and so on. XOR with a
    // nonzero value changes each byte it touches.
    for (size_t i = flipped.size() / 2; i < flipped.size(); i += 7)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    m_dir.Write("lib/Flipped.pdb", flipped);
    boost::filesystem::remove(PartsFile("Other"));
    MakeSqliteFile(PartsFile("Other"),
                   "CREATE TABLE pdb_parts(id INTEGER PRIMARY KEY, part_number TEXT);"
                   "INSERT INTO pdb_parts VALUES(1, 'X');");
    boost::filesystem::remove(PartsFile("Folder"));
    m_dir.MakeDir("lib/Folder.pdb");
    m_dir.Write("lib/Text.pdb", "SQLite format 3 but not really");

    const auto provider = std::make_unique<CPdbDataProvider>(kType, m_settings, WriteSearchDatabase(),
                                                             m_libraryFile, kTable, kScheme);
    // Deleted only now, because registration skips files that do not exist; the record stays and
    // the search meets the missing file.
    boost::filesystem::remove(PartsFile("Removed"));
    // Registration tests only that the path exists, so damaged files, and even the directory
    // "Folder", are listed.
    EXPECT_THAT(provider->GetDSNames(),
                ElementsAre("Empty", "Flipped", "Folder", "Good", "Other", "Removed", "Text", "Truncated"));

    const auto before = DirectoryState(m_dir.Path());
    for (const char* name : {"Empty", "Truncated", "Flipped", "Other", "Removed", "Folder", "Text"}) {
        SCOPED_TRACE(name);
        // Whatever a damaged file still gives, the search ends and the provider answers on.
        const std::vector<Cells> rows = Search(*provider, name);
        // Fifty parts were added to each of the filled databases, so damage may lose rows but must
        // not make the search run on beyond them.
        EXPECT_LE(rows.size(), 50u);
        for (const Cells& row : rows) EXPECT_EQ("Uninitialized", row.at("Duplicated"));
        // Searched after every damaged file, to show that nothing from the failed search carries
        // over.
        EXPECT_EQ(50u, Search(*provider, "Good").size());
    }
    EXPECT_TRUE(Search(*provider, "Empty").empty());
    EXPECT_TRUE(Search(*provider, "Other").empty());
    EXPECT_TRUE(Search(*provider, "Removed").empty());
    EXPECT_EQ(before, DirectoryState(m_dir.Path()));
}

class PartsProviderColumnsTest : public PartsProviderTest {};

// Searching A must add its row columns to A's set and leave B's as registered. Asking for an
// unknown name before and after shows that the question does not register it.
TEST_F(PartsProviderColumnsTest, SearchAddsColumnsOnlyToItsDataSource) {
    m_library.AddPartsPartition(kScheme, "A").AddPartsPartition(kScheme, "B").AddPart("A", "P1");
    const auto provider = MakeProvider();
    EXPECT_EQ(kFreshColumns, provider->Columns("A"));
    EXPECT_TRUE(provider->Columns("Unknown").empty());

    Search(*provider, "A");
    const CColumnSet columns = provider->Columns("A");
    EXPECT_EQ(1u, columns.count({"Part Number", 1}));
    // The lookup passes 1 but finds the stored 2, so columns are matched by name and a search does
    // not replace the value set at registration.
    EXPECT_EQ(2, columns.find({PlaceInfo::PI_COLUMN_NAME, 1})->second);
    EXPECT_EQ(kFreshColumns, provider->Columns("B"));
    EXPECT_TRUE(provider->Columns("Unknown").empty());
}

class PartsProviderModificationTimeTest : public PartsProviderTest {};

// The write time is stored while the partition is registered. Changing the file afterwards must
// not alter the answer, so the file's time is set once before the provider is made and once after.
TEST_F(PartsProviderModificationTimeTest, GivesTheTimeReadAtConstruction) {
    m_library.AddPartsPartition(kScheme, "A").AddPart("A", "P1");
    MakeLibrary();
    const std::string file = PartsFile("A");
    boost::filesystem::last_write_time(file, std::time_t(1000000000));
    // A file time counts steps of 100 nanoseconds from 1601, and 11644473600 seconds lie between
    // that start and 1970. The expected value is (1000000000 + 11644473600) * 10000000 =
    // 126444736000000000.
    const std::int64_t written = GetFileLastWriteTime(file);
    // 2001-09-09 01:46:40 UTC as a Windows file time.
    ASSERT_EQ((1000000000LL + 11644473600LL) * 10000000LL, written);

    CPdbDataProvider provider(kType, m_settings, WriteSearchDatabase(), m_libraryFile, kTable, kScheme);
    boost::filesystem::last_write_time(file, std::time_t(1200000000));
    ASSERT_NE(written, GetFileLastWriteTime(file));

    EXPECT_EQ(written, provider.GetLastModificationTime("A"));
    // Records are looked up by exact case, so "a" is as unknown as "Unknown", and both give 0.
    EXPECT_EQ(0, provider.GetLastModificationTime("a"));
    EXPECT_EQ(0, provider.GetLastModificationTime("Unknown"));
    EXPECT_TRUE(provider.Columns("Unknown").empty());
}

class PartsProviderConcurrencyTest : public PartsProviderTest {};

// GetLastModificationTime must not wait for a busy provider: it gives 0 at once and the real time
// again when the lock is free. A second thread holds the lock, so that the call in the test's
// thread meets a lock it does not own.
TEST_F(PartsProviderConcurrencyTest, ModificationTimeIsZeroWhileAnotherThreadHoldsTheLock) {
    m_library.AddPartsPartition(kScheme, "A");
    const auto provider = MakeProvider();
    const std::int64_t time = provider->GetLastModificationTime("A");
    // Zero is also the answer for a busy provider, so a nonzero time is needed first to tell the
    // two apart.
    ASSERT_NE(0, time);

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    std::thread holder([&] {
        LumoUtils::CriticalSectionGuard guard(provider->GetLock());
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        // Waiting gives up the mutex but not the provider's lock, so the main thread can set the
        // flag while the provider stays locked.
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers the case where the holder has signalled before this wait begins.
        changed.wait(lock, [&] { return held; });
    }
    // The holder lets go only after this line, so a call that waited for the lock would hang the
    // test.
    EXPECT_EQ(0, provider->GetLastModificationTime("A"));
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    // Once the thread has ended, its guard is gone and the lock is free for the last check.
    holder.join();
    EXPECT_EQ(time, provider->GetLastModificationTime("A"));
}

// One thread repeats the accessors while another delivers 200 rows. The values checked are those
// that a search of A must not change, such as B's columns.
TEST_F(PartsProviderConcurrencyTest, AccessorsRunBesideASearch) {
    m_library.AddPartsPartition(kScheme, "A").AddPartsPartition(kScheme, "B");
    LibPartData data;
    data.properties = std::vector<LibProperty>{{"Value", "1"}};
    for (int i = 0; i < 200; ++i) m_library.AddPart("A", "P" + std::to_string(i), data);
    const auto provider = MakeProvider();

    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            EXPECT_STREQ(kType, provider->GetType());
            EXPECT_EQ(2u, provider->GetDSNames().size());
            EXPECT_TRUE(provider->IsValid());
            EXPECT_EQ(kFreshColumns, provider->Columns("B"));
            // The result is not checked, because it may be 0 whenever the lock is taken at that
            // moment.
            provider->GetLastModificationTime("A");
            provider->GetLastModificationTime("Unknown");
        }
    });
    const std::vector<Cells> rows = Search(*provider, "A");
    // Set and joined before the row count is checked, since the reader uses locals of this test
    // and a thread must not be destroyed while joinable.
    done = true;
    reader.join();
    EXPECT_EQ(200u, rows.size());
}

class PartsProviderCacheTest : public PartsProviderTest {};

// The second provider names another database but the same table, so it gets the names that the
// first one loaded: "Sym:res.1" and not "Other:res.9". After a purge the third builds from its own
// database.
TEST_F(PartsProviderCacheTest, ProvidersOfOneTableShareTheFirstOnesSymbolNames) {
    LibPartData data;
    data.symbols = {"res"};
    m_library.AddPartsPartition(kScheme, "A").AddPart("A", "P1", data);
    AddSymbolFile("Sym", "res", ".1");
    const auto first = MakeProvider();

    const std::string otherDatabase = m_dir.File("other-search.db");
    MakeSqliteFile(otherDatabase, "CREATE TABLE " + std::string(kTable) +
                                      "(Partition TEXT, Symbol TEXT, Extension TEXT);"
                                      "INSERT INTO " +
                                      kTable + " VALUES('Other','res','.9');");
    CPdbDataProvider second(kType, m_settings, otherDatabase, m_libraryFile, kTable, kScheme);
    EXPECT_EQ("|Sym:res.1|", Search(second, "A").at(0).at("Symbol"));

    FreeFormSearch::SymbolNamesCache::PurgeCache();
    CPdbDataProvider third(kType, m_settings, otherDatabase, m_libraryFile, kTable, kScheme);
    EXPECT_EQ("|Other:res.9|", Search(third, "A").at(0).at("Symbol"));
    // The purge does not reach a provider already made: the first keeps its names.
    EXPECT_EQ("|Sym:res.1|", Search(*first, "A").at(0).at("Symbol"));
}

// Symbol names are optional for a search. Without the table, or without the whole database, the
// part is still delivered and its Symbol cell is empty, although the part refers to "res".
TEST_F(PartsProviderCacheTest, SearchDatabaseWithoutTheTableGivesRowsWithoutSymbols) {
    LibPartData data;
    data.symbols = {"res"};
    data.defaultSymbol = "res";
    m_library.AddPartsPartition(kScheme, "A").AddPart("A", "P1", data);
    MakeLibrary();
    const std::string wrong = m_dir.File("wrong-search.db");
    MakeSqliteFile(wrong, "CREATE TABLE unrelated(x);");

    for (const std::string& database : {wrong, m_dir.File("missing-search.db")}) {
        SCOPED_TRACE(database);
        // Names are shared by table, so without the purge an earlier build for this table could
        // answer and the unusable database would not be tried.
        FreeFormSearch::SymbolNamesCache::PurgeCache();
        const auto before = DirectoryState(m_dir.Path());
        CPdbDataProvider provider(kType, m_settings, database, m_libraryFile, kTable, kScheme);
        const std::vector<Cells> rows = Search(provider, "A");
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ("", rows[0].at("Symbol"));
        // Equal listings also show that the missing search database was not created by trying to
        // open it.
        EXPECT_EQ(before, DirectoryState(m_dir.Path()));
    }
}

}  // namespace
}  // namespace ffstest
