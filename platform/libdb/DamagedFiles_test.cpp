#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/libdb/Arrays.h"
#include "testsupport/libdb/FileDamage.h"
#include "testsupport/libdb/FileWriter.h"
#include "testsupport/libdb/LibraryFixture.h"
#include <ffsearch/host/libdb/CLibPart.h>
#include <ffsearch/host/libdb/CLibSchemePartition.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/CPartsDBPI.h>
#include <ffsearch/host/orrin/ICommonPropertyManager.h>
#include <ffsearch/host/orrin/LibraryPropertyService.h>
#include <ffsearch/host/search/SQLStaticTools.h>

// Each database reader over a corpus of damaged and hostile files: every case ends with the
// reader's fall-back or its failure, without hanging, and leaves every file of the folder as it was.
namespace {

using ffstest::Items;

// A case that still runs after this long has hung (a FIFO opened for reading, an endless query);
// the alarm ends the test process, which fails the case.
constexpr unsigned kCaseSeconds = 60;

const char* const kParts[] = {"R1", "R2", "R3"};

// The readers, each reading everything it can reach of its file.
enum class EReader { Library, Rules, Parts, Search };

// What a reader made of its file: refused (the open or the first query failed) or what it read.
struct Outcome {
    bool refused = false;
    std::string read;
};

std::string Join(const CStringArray& array) {
    std::string text;
    for (const std::string& item : Items(array)) text += item + ";";
    return text;
}

Outcome ReadLibrary(const std::string& file) {
    CLibServer server(nullptr);
    server.Init();
    if (server.Load(file.c_str(), 1) != 0) return {true, ""};
    std::ostringstream out;
    CLibSchemePartition partitions(&server);
    CString text;
    out << partitions.GetDefaultSearchSchemeName(&text) << text.Str() << "|";
    for (const int type : {ffstest::kPartsPartition, ffstest::kSymbolPartition}) {
        CStringArray names;
        partitions.m_partitionType = type;
        out << partitions.GetSchemePartitionListByType("Main", &names) << Join(names) << "|";
    }
    out << partitions.GetFullPartitionName("Resistors", &text) << text.Str() << "|";
    CLibPart part(&server, nullptr);
    for (const char* number : kParts) {
        int timestamp = 0;
        CStringArray cells, symbols, blocks;
        out << part.SetWorkingPartNumber(number) << part.GetLabel(&text) << text.Str() << part.GetDesc(&text)
            << text.Str() << part.GetTimestamp(&timestamp) << timestamp << part.HasCells()
            << part.HasSymbols() << part.GetCellNames(&cells) << Join(cells) << part.GetSymbolNames(&symbols)
            << Join(symbols) << part.GetRBsWhichReferencePart(blocks) << Join(blocks) << "|";
    }
    return {false, out.str()};
}

Outcome ReadRules(const std::string& file) {
    Orrin::LibraryPropertyService service(file);
    Orrin::IInterface* instance = service.CreateInterface();
    auto* manager = dynamic_cast<ICommonPropertyManager*>(instance);
    if (manager == nullptr) return {true, "no manager"};
    ICommonPropertyInfo* property = manager->GetProperty("Value");
    std::string text;
    property->GetText(text);
    std::ostringstream out;
    out << text << int(property->GetStorageType()) << property->IsTransferredFromPDB();
    manager->ReleaseProperty(property);
    service.ReleaseInterface(instance);
    // A service that knows no property is the fall-back of a file it cannot read.
    return {text.empty(), out.str()};
}

// ReadParts finds the parts database as a search does, through the partition's file in the library.
Outcome ReadParts(const std::string& library) {
    CLibServer server(nullptr);
    server.Init();
    CLibSchemePartition partitions(&server);
    CString file;
    if (server.Load(library.c_str(), 1) != 0 || partitions.GetFullPartitionName("Resistors", &file) != 0)
        return {true, "no library"};
    CPartsDBPI db;
    if (db.Init(file.Str().c_str(), nullptr, 1, 1) == 0) return {true, ""};
    std::ostringstream out;
    CStringArray numbers;
    out << db.GetAllPartNumbers(numbers) << Join(numbers) << "|";
    for (const std::string& number : Items(numbers)) {
        const char* part = number.c_str();
        CString symbol, top;
        int height = 0;
        CStringArray gates, pinNumbers, pinTypes, names, values;
        CArray<int, int> flags;
        out << db.GetDefaultSymbolNameForPart(part, symbol) << symbol.Str() << db.GetTopCellForPart(part, top)
            << top.Str() << db.GetHeightForPart(part, height) << height << db.GetGateNamesForPart(part, gates)
            << Join(gates) << db.GetPinNumbersAndPinTypesForPart(part, pinNumbers, pinTypes)
            << Join(pinNumbers) << Join(pinTypes) << db.GetPartPropertiesForPart(part, names, values, flags)
            << Join(names) << Join(values) << "|";
    }
    return {false, out.str()};
}

// ReadSearch runs the symbol names cache's statement on the search database.
Outcome ReadSearch(const std::string& file) {
    auto db = SearchPlugin::SQLStaticTools::InitDB(file, false);
    try {
        std::ostringstream out;
        CppSQLite3Query query = db->execQuery(("SELECT Partition, Symbol, Extension FROM " +
                                               SearchPlugin::SQLStaticToolsBase::DecorateTable("Symbols"))
                                                  .c_str());
        for (; !query.eof(); query.nextRow())
            out << query.fieldValue(0) << query.fieldValue(1) << query.fieldValue(2) << "|";
        return {false, out.str()};
    } catch (const CppSQLite3Exception& e) {
        return {true, e.errorMessage()};
    }
}

Outcome Read(EReader reader, const std::string& library, const std::string& search) {
    switch (reader) {
        case EReader::Library:
            return ReadLibrary(library);
        case EReader::Rules:
            return ReadRules(library);
        case EReader::Parts:
            return ReadParts(library);
        case EReader::Search:
            return ReadSearch(search);
    }
    return {true, "unknown reader"};
}

// How a case must end.
enum class EExpect {
    Refused,  // the reader's failure or fall-back
    Same,     // what the intact file gives
    Any,      // either, as long as it ends and changes nothing
};

// WriterProcess is another process that has the file open for writing in the WAL mode, as a user
// of the library elsewhere would, and waits. With `crash` it dies without closing instead, which
// leaves its -wal and -shm files behind.
class WriterProcess final {
public:
    WriterProcess(const std::string& file, const std::string& sql, bool crash) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            {
                ffstest::FileWriter writer(file);
                writer.Exec("PRAGMA journal_mode = WAL");
                writer.Exec("PRAGMA wal_autocheckpoint = 0");
                const char done = writer.Write(sql) == SQLITE_OK ? 'y' : 'n';
                if (::write(ready[1], &done, 1) != 1 || crash) ::_exit(0);
                char ignored;
                while (::read(release[0], &ignored, 1) > 0) {
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char done = 'n';
        const bool started = ::read(ready[0], &done, 1) == 1 && done == 'y';
        ::close(ready[0]);
        if (!started) throw std::runtime_error("the writer process did not start");
        if (crash) Wait();
    }
    ~WriterProcess() { Wait(); }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

private:
    void Wait() {
        if (m_release >= 0) ::close(m_release);
        m_release = -1;
        if (m_child > 0) ::waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

    pid_t m_child = -1;
    int m_release = -1;
};

// A hot journal: a writer died in the middle of a transaction that outgrew its page cache, so the
// file holds some of its pages and the journal the pages that a writer would have to put back.
void LeaveHotJournal(const std::string& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        ffstest::FileWriter writer(file);
        writer.Exec("PRAGMA journal_mode = DELETE; PRAGMA cache_size = 2");
        writer.Exec("BEGIN IMMEDIATE");
        writer.Exec("CREATE TABLE filler(x); INSERT INTO filler VALUES(randomblob(200000))");
        ::kill(::getpid(), SIGKILL);
    }
    ::waitpid(child, nullptr, 0);
}

using Holder = std::shared_ptr<void>;
// A damage changes the reader's file at `file` (in `folder`); it may give back something that must
// live while the reader reads (a writer process).
using Damage = std::function<Holder(const std::string& file, const std::string& folder)>;

struct Case {
    std::string name;
    EReader reader;
    Damage damage;
    EExpect expect;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

Holder Done() {
    return nullptr;
}

void Replace(const std::string& file, const std::function<void()>& make) {
    boost::filesystem::remove(file);
    make();
}

// Change makes a damage of a change to an SQLite file that takes one text: a table, a script.
Damage Change(void (*change)(const std::string& path, const std::string& text), const std::string& text) {
    return [change, text](const std::string& file, const std::string&) {
        change(file, text);
        return Done();
    };
}

const Damage kWal = [](const std::string& file, const std::string&) {
    ffstest::SetWalMode(file);
    return Done();
};
// An empty -wal file, as a writer that keeps its WAL file leaves it at close.
const Damage kWalWithAnEmptyWal = [](const std::string& file, const std::string&) {
    ffstest::SetWalMode(file);
    std::ofstream(file + "-wal").close();
    return Done();
};
const Damage kWalInUse = [](const std::string& file, const std::string&) {
    return Holder(
        std::make_shared<WriterProcess>(file, "CREATE TABLE extra(x); INSERT INTO extra VALUES(1)", false));
};
const Damage kWalOfACrashedWriter = [](const std::string& file, const std::string&) {
    WriterProcess(file, "CREATE TABLE extra(x); INSERT INTO extra VALUES(1)", true);
    return Done();
};
const Damage kWalWithoutShm = [](const std::string& file, const std::string&) {
    WriterProcess(file, "CREATE TABLE extra(x); INSERT INTO extra VALUES(1)", true);
    boost::filesystem::remove(file + "-shm");
    return Done();
};
const Damage kHotJournal = [](const std::string& file, const std::string&) {
    LeaveHotJournal(file);
    if (!boost::filesystem::exists(file + "-journal")) throw std::runtime_error("no journal left");
    return Done();
};
const Damage kFifo = [](const std::string& file, const std::string&) {
    Replace(file, [&] {
        if (::mkfifo(file.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    });
    return Done();
};
const Damage kFolder = [](const std::string& file, const std::string&) {
    Replace(file, [&] { boost::filesystem::create_directory(file); });
    return Done();
};
const Damage kLinkToDevice = [](const std::string& file, const std::string&) {
    Replace(file, [&] { boost::filesystem::create_symlink("/dev/zero", file); });
    return Done();
};
// A link to a FIFO in another folder, as a partition's file may name any path.
const Damage kLinkToFifoElsewhere = [](const std::string& file, const std::string& folder) {
    const std::string fifo = folder + "/elsewhere/pipe";
    boost::filesystem::create_directory(folder + "/elsewhere");
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    Replace(file, [&] { boost::filesystem::create_symlink(fifo, file); });
    return Done();
};
const Damage kTruncated = [](const std::string& file, const std::string&) {
    ffstest::TruncateFile(file, boost::filesystem::file_size(file) / 2);
    return Done();
};
const Damage kFlippedPage = [](const std::string& file, const std::string&) {
    ffstest::FillBytes(file, 4096 + 100, 2000, 0xA5);
    return Done();
};
const Damage kNotADatabase = [](const std::string& file, const std::string&) {
    ffstest::FillBytes(file, 0, 16, 'x');
    return Done();
};

// The tables of each reader's format, each of which a case replaces.
const std::vector<std::pair<EReader, std::vector<std::string>>> kTables = {
    {EReader::Library,
     {"lib_format", "lib_schemes", "lib_partitions", "lib_scheme_partitions", "lib_parts", "lib_part_cells",
      "lib_part_symbols", "lib_part_models", "lib_part_reuse_blocks"}},
    {EReader::Rules, {"property_rules"}},
    {EReader::Parts,
     {"pdb_format", "pdb_parts", "pdb_alternate_cells", "pdb_gates", "pdb_symbol_gates", "pdb_pins",
      "pdb_properties"}},
    {EReader::Search, {"Symbols"}},
};

const char* ReaderName(EReader reader) {
    switch (reader) {
        case EReader::Library:
            return "Library";
        case EReader::Rules:
            return "Rules";
        case EReader::Parts:
            return "Parts";
        case EReader::Search:
            return "Search";
    }
    return "";
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const auto& reader : kTables) {
        const std::string prefix = ReaderName(reader.first);
        for (const std::string& table : reader.second) {
            cases.push_back({prefix + "_EndlessViewFor_" + table, reader.first,
                             Change(ffstest::ReplaceTableWithEndlessView, table), EExpect::Refused});
            cases.push_back({prefix + "_VirtualTableFor_" + table, reader.first,
                             Change(ffstest::ReplaceTableWithVirtualTable, table), EExpect::Refused});
        }
        const std::string& table = reader.second.size() > 1 ? reader.second[1] : reader.second[0];
        cases.push_back({prefix + "_TriggerOn_" + table, reader.first, Change(ffstest::AddTrigger, table),
                         EExpect::Refused});
        const struct {
            const char* name;
            Damage damage;
            EExpect expect;
        } faults[] = {
            {"WalFileAtRest", kWal, EExpect::Same},
            {"WalFileWithAnEmptyWal", kWalWithAnEmptyWal, EExpect::Same},
            {"WalFileInUse", kWalInUse, EExpect::Same},
            {"WalOfACrashedWriter", kWalOfACrashedWriter, EExpect::Same},
            {"WalWithoutItsShm", kWalWithoutShm, EExpect::Refused},
            {"HotJournal", kHotJournal, EExpect::Refused},
            {"Fifo", kFifo, EExpect::Refused},
            {"Folder", kFolder, EExpect::Refused},
            {"LinkToDevice", kLinkToDevice, EExpect::Refused},
            {"LinkToFifoElsewhere", kLinkToFifoElsewhere, EExpect::Refused},
            {"Truncated", kTruncated, EExpect::Any},
            {"FlippedPage", kFlippedPage, EExpect::Any},
            {"NotADatabase", kNotADatabase, EExpect::Refused},
            // A row too long to be anything but damage (its read fails).
            {"HugeCell", nullptr, EExpect::Any},
        };
        for (const auto& fault : faults)
            cases.push_back({prefix + "_" + fault.name, reader.first, fault.damage, fault.expect});
    }
    // Wrong schemas: a column of the format missing.
    const std::pair<EReader, const char*> missingColumns[] = {
        {EReader::Library, "ALTER TABLE lib_parts DROP COLUMN label"},
        {EReader::Parts, "ALTER TABLE pdb_parts DROP COLUMN top_cell"},
        {EReader::Search, "ALTER TABLE Symbols DROP COLUMN Extension"},
    };
    for (const auto& missing : missingColumns)
        cases.push_back({std::string(ReaderName(missing.first)) + "_MissingColumn", missing.first,
                         Change(ffstest::MakeSqliteFile, missing.second), EExpect::Refused});
    return cases;
}

class DamagedFilesTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ::alarm(kCaseSeconds);
        ffstest::LibPartData r1;
        r1.label = "R 1k";
        r1.description = "Resistor 1k";
        r1.timestamp = 7;
        r1.cells = {"0603"};
        r1.symbols = {"res.1"};
        r1.topCell = "0603";
        r1.height = 5;
        r1.pins = std::vector<ffstest::LibPin>{{"1", "A"}, {"2", "B"}};
        r1.properties = std::vector<ffstest::LibProperty>{{"Value", "1k", 0}};
        ffstest::LibPartData r2 = r1;
        r2.description = "Resistor 2k";
        r2.gates = std::vector<std::string>{"A", "B"};
        m_fixture.AddScheme("Main", true)
            .AddPartsPartition("Main", "Resistors")
            .AddSymbolPartition("Main", "Discrete")
            .AddPart("Resistors", "R1", r1)
            .AddPart("Resistors", "R2", r2)
            .AddPart("Resistors", "R3")
            .AddPropertyRule("Value", 9, true, true);
        m_library = m_fixture.Write(m_dir.Path());
        m_search = m_dir.File("search.db");
        ffstest::MakeSqliteFile(
            m_search,
            "CREATE TABLE Symbols(Partition TEXT, Symbol TEXT, Extension TEXT);"
            "INSERT INTO Symbols VALUES('Discrete', 'res', '.1'), ('Discrete', 'cap', '.1');");
    }

    void TearDown() override {
        // The folder's clean-up follows links, and must not reach a device.
        for (const std::string& file : {m_library, m_dir.File("Resistors.pdb"), m_search})
            if (boost::filesystem::is_symlink(file)) boost::filesystem::remove(file);
        ::alarm(0);
    }

    std::string FileOf(EReader reader) const {
        switch (reader) {
            case EReader::Parts:
                return m_dir.File("Resistors.pdb");
            case EReader::Search:
                return m_search;
            default:
                return m_library;
        }
    }

    // MakeHugeCell stores a text over the readers' row limit in the first row of the reader's file.
    void MakeHugeCell(EReader reader) {
        const std::string huge = "zeroblob(17 * 1024 * 1024)";
        const char* sql = "";
        switch (reader) {
            case EReader::Library:
                sql = "UPDATE lib_parts SET description = CAST(%s AS TEXT) WHERE part_number = 'R1'";
                break;
            case EReader::Rules:
                sql = "UPDATE property_rules SET name = name || CAST(%s AS TEXT)";
                break;
            case EReader::Parts:
                sql = "UPDATE pdb_parts SET top_cell = CAST(%s AS TEXT) WHERE part_number = 'R1'";
                break;
            case EReader::Search:
                sql = "UPDATE Symbols SET Extension = CAST(%s AS TEXT) WHERE Symbol = 'res'";
                break;
        }
        std::string script = sql;
        script.replace(script.find("%s"), 2, huge);
        ffstest::MakeSqliteFile(FileOf(reader), script);
    }

    ffstest::TempDir m_dir;
    ffstest::LibraryFixture m_fixture;
    std::string m_library;
    std::string m_search;
};

TEST_P(DamagedFilesTest, EndsWithTheFallBackOrAFailureAndChangesNoFile) {
    const Case& c = GetParam();
    const Outcome intact = Read(c.reader, m_library, m_search);
    ASSERT_FALSE(intact.refused) << intact.read;

    Holder holder;
    if (c.damage)
        holder = c.damage(FileOf(c.reader), m_dir.Path());
    else
        MakeHugeCell(c.reader);
    const auto before = ffstest::FolderListing(m_dir.Path());
    const Outcome damaged = Read(c.reader, m_library, m_search);
    EXPECT_EQ(before, ffstest::FolderListing(m_dir.Path())) << "a file was created, changed or removed";

    switch (c.expect) {
        case EExpect::Refused:
            EXPECT_TRUE(damaged.refused) << damaged.read;
            break;
        case EExpect::Same:
            EXPECT_FALSE(damaged.refused) << damaged.read;
            EXPECT_EQ(intact.read, damaged.read);
            break;
        case EExpect::Any:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, DamagedFilesTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
