// Central libraries read from a PostgreSQL server through the library database classes and the parts
// provider, compared with the same libraries read from their files; the server's faults, its
// snapshots and the requests that a search costs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/filesystem.hpp>
#include <libpq-fe.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/RecordingObserver.h"
#include "testsupport/RunCommand.h"
#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestSettings.h"
#include "testsupport/libdb/LibraryFixture.h"
#include "testsupport/pg/PgCluster.h"
#include "tools/ffsearch/LibraryCopy.h"
#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>
#include <ffsearch/cache/SymbolNamesMap.h>
#include <ffsearch/host/libdb/CLibPart.h>
#include <ffsearch/host/libdb/CLibSchemePartition.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/CPartsDBPI.h>
#include <ffsearch/host/libdb/LibraryCatalog.h>
#include <ffsearch/host/search/Log.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>
#include <ffsearch/providers/parts/GeneratedLibrary.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Text writes a text between separators that no datum holds.
std::string Text(const CString& text) { return "\x1f" + text.Str() + "\x1f"; }
std::string Texts(const CStringArray& items) {
    std::string out = "[" + std::to_string(items.GetSize());
    for (int i = 0; i < items.GetSize(); ++i) out += Text(items[i]);
    return out + "]";
}

// DumpPart writes every answer of the library database classes about one part.
void DumpPart(CPartsDBPI& database, CLibPart& libPart, const char* part, std::ostream& out) {
    CString text;
    CStringArray list, second;
    int number = 0;
    out << "part" << Text(CString(part)) << libPart.SetWorkingPartNumber(part);
    using LibText = long (CLibPart::*)(CString*, const char*);
    for (const LibText get : {&CLibPart::GetLabel, &CLibPart::GetName, &CLibPart::GetType, &CLibPart::GetDesc}) {
        text.Empty();
        out << " " << (libPart.*get)(&text, nullptr) << Text(text);
    }
    number = 0;
    out << " ts " << libPart.GetTimestamp(&number, nullptr) << " " << number;
    using Has = int (CLibPart::*)(const char*);
    using Names = long (CLibPart::*)(CStringArray*, const char*);
    const std::pair<Has, Names> lists[] = {{&CLibPart::HasCells, &CLibPart::GetCellNames},
                                           {&CLibPart::HasSymbols, &CLibPart::GetSymbolNames},
                                           {&CLibPart::HasModels, &CLibPart::GetModelNames}};
    for (const auto& [has, names] : lists) {
        list.RemoveAll();
        out << " has " << (libPart.*has)(nullptr) << " " << (libPart.*names)(&list, nullptr) << Texts(list);
    }
    list.RemoveAll();
    out << " blocks " << libPart.GetRBsWhichReferencePart(list, nullptr) << Texts(list) << "\n  pdb";
    using PdbText = int (CPartsDBPI::*)(const char*, CString&);
    for (const PdbText get : {&CPartsDBPI::GetDefaultSymbolNameForPart, &CPartsDBPI::GetTopCellForPart,
                              &CPartsDBPI::GetBottomCellForPart, &CPartsDBPI::GetReferenceDesignatorPrefixForPart}) {
        text.Empty();
        const int found = (database.*get)(part, text);
        out << " " << found << (found ? Text(text) : "");
    }
    using PdbNumber = int (CPartsDBPI::*)(const char*, int&);
    for (const PdbNumber get : {&CPartsDBPI::GetHeightForPart, &CPartsDBPI::GetUndersideSpaceForPart}) {
        number = 0;
        const int found = (database.*get)(part, number);
        out << " " << found << " " << (found ? number : 0);
    }
    using PdbList = int (CPartsDBPI::*)(const char*, CStringArray&);
    for (const PdbList get : {&CPartsDBPI::GetAlternateCellNamesForPart, &CPartsDBPI::GetGateNamesForPart}) {
        list.RemoveAll();
        const int found = (database.*get)(part, list);
        out << " " << found << (found ? Texts(list) : "");
    }
    list.RemoveAll();
    int found = database.GetSymbolGateNamesForPart(part, "", list);
    out << " sg " << found << (found ? Texts(list) : "");
    // The gates of the part's default symbol, which a search does not ask for.
    text.Empty();
    database.GetDefaultSymbolNameForPart(part, text);
    list.RemoveAll();
    found = database.GetSymbolGateNamesForPart(part, text.Str().empty() ? "U" : text.Str().c_str(), list);
    out << " sg1 " << found << (found ? Texts(list) : "");
    list.RemoveAll();
    found = database.GetPinNumbersAndPinTypesForPart(part, list, second);
    out << " pins " << found << (found ? Texts(list) + Texts(second) : "");
    CArray<int, int> flags;
    list.RemoveAll();
    second.RemoveAll();
    found = database.GetPartPropertiesForPart(part, list, second, flags);
    out << " props " << found;
    if (found) {
        out << Texts(list) << Texts(second);
        for (int i = 0; i < flags.GetSize(); ++i) out << " " << flags[i];
    }
    out << "\n";
}

// Dump writes what the library database classes give for `library`: its catalog and partition
// lists, and for every parts database every datum of every part in the order of GetAllPartNumbers,
// then a few parts out of that order and one unknown part.
std::string Dump(const std::string& library) {
    std::ostringstream out;
    CLibServer server(nullptr);
    out << "load " << (server.Init() == 0 && server.Load(library.c_str(), 1) == 0) << "\n";
    const std::shared_ptr<const ILibraryCatalog> catalog = GetLibraryCatalog(server);
    if (!catalog) return out.str();
    for (const SLibraryScheme& scheme : catalog->Schemes()) {
        out << "scheme " << scheme.id << " " << scheme.named << Text(CString(scheme.name)) << scheme.isDefault;
        for (const std::size_t entry : scheme.entries)
            out << " " << (entry == SLibraryScheme::kMissing ? std::string("missing") : std::to_string(entry));
        for (const std::string& id : scheme.missingIds) out << " " << id;
        out << "\n";
        CLibSchemePartition lister(&server);
        for (const int type : {7, 13}) {
            CStringArray names;
            lister.m_partitionType = type;
            out << "  list " << type << " " << lister.GetSchemePartitionListByType(scheme.name.c_str(), &names)
                << Texts(names) << "\n";
        }
    }
    CLibSchemePartition lister(&server);
    CString name;
    out << "default " << lister.GetDefaultSearchSchemeName(&name) << Text(name) << "\n";
    for (const SLibraryPartition& partition : catalog->Partitions()) {
        out << "partition " << partition.id << " " << partition.named << Text(CString(partition.name))
            << partition.isParts << partition.isSymbols << Text(CString(partition.kindText))
            << Text(CString(partition.listedName)) << LibraryCatalog::PartsDatabaseExists(partition.file) << "\n";
        if (!partition.isParts || partition.file.empty()) continue;
        CString full;
        out << "  full " << lister.GetFullPartitionName(partition.name.c_str(), &full) << "\n";
        CPartsDBPI database;
        out << "  init " << database.Init(partition.file.c_str(), nullptr, 1, 1) << "\n";
        CStringArray parts;
        out << "  parts " << database.GetAllPartNumbers(parts) << " " << parts.GetSize() << "\n";
        CLibPart libPart(&server, nullptr);
        for (int i = 0; i < parts.GetSize(); ++i) DumpPart(database, libPart, parts[i].Str().c_str(), out);
        for (int i = parts.GetSize() - 1; i >= 0 && i >= parts.GetSize() - 3; --i)
            DumpPart(database, libPart, parts[i].Str().c_str(), out);
        DumpPart(database, libPart, "NO-SUCH-PART", out);
    }
    return out.str();
}

// LogLines collects the host's log while it lives.
class LogLines {
public:
    LogLines() {
        tools::SetLogSink([this](const std::string& text, tools::ELogLevel) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(text);
        });
    }
    ~LogLines() { tools::SetLogSink(nullptr); }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class ServerLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_cluster.CreateDatabase("served");
        FreeFormSearch::SymbolNamesCache::PurgeCache();
    }
    void TearDown() override { FreeFormSearch::SymbolNamesCache::PurgeCache(); }

    void Copy(const std::string& from, const std::string& to) const {
        ffsearch::LibraryCopyRequest request;
        request.from = from;
        request.to = to;
        request.replace = true;
        std::string error;
        ASSERT_TRUE(ffsearch::CopyLibrary(request, &error)) << error;
    }

    // Generated writes a generated library of `parts` parts with its search database and gives its
    // library file. `moreNames` more rows follow the library's own in the symbol names table: see
    // MoreSymbolNames.
    std::string Generated(int parts, unsigned seed, int moreNames = 0) {
        ffstest::LibraryFixture library;
        std::string rows;
        for (const ffstest::GeneratedSymbolFile& file : ffstest::GeneratedLibrary::Describe(library, kScheme, parts, seed))
            rows += "INSERT INTO SymbolNames VALUES(" + ffstest::LibraryFixture::SqlQuote(file.partition) + "," +
                    ffstest::LibraryFixture::SqlQuote(file.symbol) + "," +
                    ffstest::LibraryFixture::SqlQuote(file.extension) + ");";
        const std::string path = library.Write(m_temp.File("generated"), "Generated.clb");
        ffstest::MakeSqliteFile(m_temp.File("generated/search.db"),
                                "CREATE TABLE SymbolNames(Partition TEXT, Symbol TEXT, Extension TEXT);" +
                                    rows + (moreNames > 0 ? MoreSymbolNames(moreNames) : std::string()));
        return path;
    }

    // MoreSymbolNames gives a script that adds `count` rows to the symbol names table, and then the
    // table's first rows once more in capitals. The second half spells the symbols of the first half
    // in other letter cases, with other extensions, NULLs, empty texts and non-ASCII names among
    // them, so that the cache keeps the spellings of whichever rows come first.
    static std::string MoreSymbolNames(int count) {
        std::string sql = R"(
            CREATE TEMP TABLE own AS SELECT * FROM SymbolNames;
            WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < COUNT)
            INSERT INTO SymbolNames SELECT
              (CASE WHEN i < HALF THEN 'Lib' WHEN i % 3 = 0 THEN 'LIB' ELSE 'lib' END) || (i % HALF % 211),
              (CASE WHEN i < HALF THEN 'sym' ELSE 'SYM' END) || (i % HALF) ||
                (CASE WHEN i % 97 = 0 THEN char(233) ELSE '' END),
              CASE WHEN i % 89 = 0 THEN NULL WHEN i % 83 = 0 THEN '' WHEN i < HALF THEN '.sch'
                   WHEN i % 2 = 0 THEN '.SCH' ELSE '.' || (i % 5) END
            FROM n;
            INSERT INTO SymbolNames SELECT upper(Partition), upper(Symbol), upper(Extension) FROM own;)";
        const std::pair<std::string, int> numbers[] = {{"COUNT", count}, {"HALF", count / 2}};
        for (const auto& [name, value] : numbers)
            for (std::size_t at; (at = sql.find(name)) != std::string::npos;)
                sql.replace(at, name.size(), std::to_string(value));
        return sql;
    }

    // Rows runs a search of `ds` with a provider on `library` and gives its rows, one line each, with
    // the columns in the order of the data source's column set.
    std::string Rows(const std::string& library, const std::string& searchDb, const std::string& ds,
                     std::size_t* count = nullptr, const std::function<void(std::size_t)>& during = {}) {
        FreeFormSearch::CPdbDataProvider provider("Parts", m_settings, searchDb, library, "SymbolNames", kScheme);
        ffstest::RecordingObserver observer;
        std::ostringstream out;
        std::size_t rows = 0;
        if (provider.GetFirst(observer, ds)) {
            for (bool more = true; more; ++rows) {
                if (during) during(rows);
                SearchPlugin::CRow row;
                more = provider.GetNext(row);
                for (const auto& [column, cell] : row) out << column->first << "=" << cell << "\x1f";
                out << "\n";
            }
        }
        if (count != nullptr) *count = rows;
        return out.str();
    }

    // Requests gives the number of statements that the server has run for the database since the
    // last call (the counting query is not one of them).
    long long Requests() const {
        PGconn* connection = PQconnectdb(("host=" + m_cluster.SocketDir() + " dbname=served user=postgres").c_str());
        PGresult* result = PQexec(connection,
                                  "SELECT coalesce(sum(calls), 0) FROM pg_stat_statements s JOIN pg_database d "
                                  "ON d.oid = s.dbid WHERE d.datname = 'served'");
        const long long count =
            PQresultStatus(result) == PGRES_TUPLES_OK ? std::stoll(PQgetvalue(result, 0, 0)) : -1;
        PQclear(result);
        PQclear(PQexec(connection, "SELECT pg_stat_statements_reset()"));
        PQfinish(connection);
        return count;
    }

    static constexpr const char* kScheme = "Generated";
    ffstest::PgCluster& m_cluster = ffstest::PgCluster::Shared();
    ffstest::TempDir m_temp;
    ffstest::TestSettings m_settings;
    const std::string m_demo = FFS_DEMO_DIR;
};

TEST_F(ServerLibraryTest, DemoAndGeneratedLibrariesGiveTheSameAnswersFromTheServer) {
    const std::string server = m_cluster.Uri("served");
    for (const std::string& library : {m_demo + "/Demo.clb", Generated(1500, 20270104)}) {
        SCOPED_TRACE(library);
        Copy(library, server);
        const std::string fromFiles = Dump(library);
        EXPECT_THAT(fromFiles, HasSubstr("pins 1"));
        EXPECT_THAT(fromFiles, Not(HasSubstr("load 0")));
        EXPECT_EQ(Dump(server), fromFiles);
    }
}

TEST_F(ServerLibraryTest, ProviderRowsAreTheSameFromTheServer) {
    const std::string library = Generated(1500, 7);
    const std::string server = m_cluster.Uri("served");
    Copy(library, server);
    for (const char* ds : ffstest::GeneratedLibrary::kPartitions) {
        SCOPED_TRACE(ds);
        FreeFormSearch::SymbolNamesCache::PurgeCache();
        const std::string fromFiles = Rows(library, m_temp.File("generated/search.db"), ds);
        FreeFormSearch::SymbolNamesCache::PurgeCache();
        EXPECT_EQ(Rows(server, server, ds), fromFiles);
    }
}

// FirstDifference names the first entry in which two symbol names maps differ, byte for byte;
// empty when they are the same.
std::string FirstDifference(const FreeFormSearch::SymbolNamesMap& files,
                            const FreeFormSearch::SymbolNamesMap& server) {
    if (files == server) return std::string();
    const auto extensions = [](const FreeFormSearch::SymbolExtensions& set) {
        std::string text;
        for (const std::string& extension : set) text += "[" + extension + "]";
        return text;
    };
    auto p = files.begin(), q = server.begin();
    for (; p != files.end() && q != server.end(); ++p, ++q) {
        if (p->first != q->first) return "partition " + p->first + " | " + q->first;
        auto s = p->second.begin(), t = q->second.begin();
        for (; s != p->second.end() && t != q->second.end(); ++s, ++t)
            if (s->first != t->first || s->second != t->second)
                return p->first + ":" + s->first + extensions(s->second) + " | " + t->first +
                       extensions(t->second);
        if (s != p->second.end() || t != q->second.end())
            return "the number of symbols of partition " + p->first;
    }
    return "the number of partitions";
}

// A search database of a million symbol names, half of them spelling the others in other letter
// cases: the symbol names cache made from the server's table is the file's, entry for entry, and so
// are the parts rows that name their symbols through it. Another client's scan of the table that
// stopped half way does not move where the server's rows begin.
TEST_F(ServerLibraryTest, AMillionSymbolNamesGiveTheCacheAndRowsOfTheFiles) {
    constexpr int kNames = 1000000;
    const std::string library = Generated(1500, 23, kNames);
    const std::string file = m_temp.File("generated/search.db");
    const std::string server = m_cluster.Uri("served");
    Copy(library, server);
    PGconn* other = PQconnectdb(("host=" + m_cluster.SocketDir() + " dbname=served user=postgres").c_str());
    const std::string half = std::to_string(kNames / 2);
    PQclear(PQexec(other, ("BEGIN; DECLARE half CURSOR FOR SELECT * FROM \"SymbolNames\"; FETCH " + half +
                           " FROM half").c_str()));
    PQclear(PQexec(other, "COMMIT"));
    PQfinish(other);

    const auto build = [](const std::string& database) {
        auto map = std::make_shared<FreeFormSearch::SymbolNamesMap>();
        FreeFormSearch::SymbolNamesCacheBuilderSQL(database, "SymbolNames").Build(map);
        return map;
    };
    LogLines log;
    {
        const auto fromFile = build(file);
        std::size_t entries = 0;
        for (const auto& partition : *fromFile)
            for (const auto& symbol : partition.second) entries += symbol.second.size();
        EXPECT_GT(entries, static_cast<std::size_t>(kNames / 2));
        EXPECT_EQ(FirstDifference(*fromFile, *build(server)), "");
    }
    for (const char* ds : ffstest::GeneratedLibrary::kPartitions) {
        SCOPED_TRACE(ds);
        FreeFormSearch::SymbolNamesCache::PurgeCache();
        const std::string fromFiles = Rows(library, file, ds);
        FreeFormSearch::SymbolNamesCache::PurgeCache();
        EXPECT_EQ(Rows(server, server, ds), fromFiles);
    }
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
}

// Tool runs the program with `arguments` (shell words) and gives what it wrote to standard output;
// `status` gets its exit status and `err` what it wrote to standard error. Its cache folder is
// `cache`, else one of its own.
std::string Tool(const std::string& arguments, int* status, std::string* err, const std::string& cache = "") {
    ffstest::TempDir dir;
    const std::string out = ffstest::RunCommand("XDG_CACHE_HOME='" + (cache.empty() ? dir.File("cache") : cache) +
                                                    "' " + FFS_TOOL_PATH + " " + arguments + " 2>'" +
                                                    dir.File("err") + "'",
                                                status);
    std::ifstream in(dir.File("err"));
    err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out;
}

// The tool lists, shows and searches a library on a server as it does its files: every row of every
// data source, byte for byte; the symbol partitions are the folders beside its descriptor.
TEST_F(ServerLibraryTest, ToolGivesTheSameOutputFromTheServer) {
    const std::string server = m_cluster.Uri("served");
    ffstest::CopyFolder(m_demo, m_temp.File("demo"));
    const std::string files = m_temp.File("demo/Demo.clb");
    Copy(files, server);
    const std::string descriptor = m_temp.File("demo/Demo.pglib");
    {
        std::ofstream out(descriptor);
        out << "[postgresql]\nhost = " << m_cluster.SocketDir() << "\nport = 5432\ndbname = served\nuser = postgres\n";
    }
    for (const char* command : {"search --no-progress -a --format jsonl", "list", "show Resistors", "search --no-progress R"}) {
        SCOPED_TRACE(command);
        int status = 0, serverStatus = 0;
        std::string err, serverErr;
        const std::string fromFiles = Tool(std::string(command) + " -l '" + files + "'", &status, &err);
        EXPECT_EQ(status, 0) << err;
        EXPECT_EQ(Tool(std::string(command) + " -l '" + descriptor + "'", &serverStatus, &serverErr), fromFiles);
        EXPECT_EQ(serverStatus, status) << serverErr;
        EXPECT_EQ(serverErr, err);
    }
    // A library on a server has no files that tell when its rows change: no index is made of them.
    const std::string cache = m_temp.File("cache");
    for (int run = 0; run < 2; ++run) {
        int status = 0;
        std::string err;
        Tool("search --no-progress R -l '" + descriptor + "'", &status, &err, cache);
        EXPECT_EQ(status, 0) << err;
    }
    EXPECT_FALSE(boost::filesystem::exists(cache + "/ffsearch") && !boost::filesystem::is_empty(cache + "/ffsearch"));
    // A URI has no folder beside it: the same parts rows, and no symbol rows.
    int status = 0;
    std::string err;
    const std::string parts = Tool("search --no-progress -a --format jsonl -d Resistors -l '" + server + "'", &status, &err);
    EXPECT_EQ(status, 0) << err;
    EXPECT_THAT(parts, HasSubstr("RES-0603-10K"));

    // A fault of the server is a warning that names it, and the run fails.
    m_cluster.Sql("served", "DROP TABLE \"ICs\".pdb_pins");
    Tool("search --no-progress -a -l '" + descriptor + "'", &status, &err);
    EXPECT_EQ(status, 2);
    EXPECT_THAT(err, HasSubstr("ffsearch: warning: PostgreSQL server " + m_cluster.SocketDir() +
                               " port 5432 database served: relation \"ICs.pdb_pins\" does not exist"));
    m_cluster.Sql("served", "DROP TABLE lib_parts");
    for (const std::string& library : {descriptor, server}) {
        Tool("list -l '" + library + "'", &status, &err);
        EXPECT_EQ(status, 2);
        EXPECT_THAT(err, HasSubstr("ffsearch: warning: PostgreSQL server " + m_cluster.SocketDir()));
        EXPECT_THAT(err, HasSubstr("ffsearch: cannot open the central library at '" + library +
                                   "': it cannot be read from its server\n"));
    }
}

// A library on a server finds its symbol partitions in the folder that its descriptor's
// library_folder names (relative to the descriptor), or that --library-folder names: every row as
// from the files, and check finds every symbol folder. A URI alone has no folder, and the tool says so.
TEST_F(ServerLibraryTest, TheLibraryFolderHoldsTheSymbolPartitionsOfALibraryOnAServer) {
    const std::string server = m_cluster.Uri("served");
    ffstest::CopyFolder(m_demo, m_temp.File("demo"));
    const std::string files = m_temp.File("demo/Demo.clb");
    Copy(files, server);
    const std::string descriptor =
        m_temp.Write("elsewhere/Demo.pglib", "[postgresql]\nhost = " + m_cluster.SocketDir() +
                                                 "\nport = 5432\ndbname = served\nuser = postgres\n"
                                                 "library_folder = ../demo\n");
    const std::string search = "search --no-progress -a --format jsonl -l ";
    int status = 0;
    std::string err;
    const std::string fromFiles = Tool(search + "'" + files + "'", &status, &err);
    ASSERT_EQ(status, 0) << err;
    ASSERT_THAT(fromFiles, HasSubstr("\"type\": \"Symbols\""));
    struct Case {
        std::string library;  // the -l argument and options
        std::string location;
    } const cases[] = {
        {"'" + descriptor + "'", descriptor},
        {"'" + server + "' --library-folder '" + m_temp.File("demo") + "'", server},
        {"'" + descriptor + "' --library-folder '" + m_temp.File("demo") + "'", descriptor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        EXPECT_EQ(Tool(search + c.library, &status, &err), fromFiles);
        EXPECT_EQ(status, 0) << err;
        EXPECT_EQ(err, "");
        const std::string check = Tool("check -l " + c.library, &status, &err);
        EXPECT_EQ(status, 0) << check << err;
        EXPECT_THAT(check, HasSubstr(c.location + ": 0 errors, 0 warnings"));
    }

    const std::string unknown =
        ": the folder of symbol partition 'Analog' is not known: a library named by a URI";
    Tool("list -l '" + server + "'", &status, &err);
    EXPECT_EQ(status, 0) << err;
    EXPECT_THAT(err, HasSubstr("ffsearch: warning: " + server + unknown));
    EXPECT_THAT(Tool("check -l '" + server + "'", &status, &err), HasSubstr(server + ": error" + unknown));
    EXPECT_EQ(status, 1) << err;
    // A library file's symbol partitions are always beside it.
    Tool("list -l '" + files + "' --library-folder '" + m_temp.File("demo") + "'", &status, &err);
    EXPECT_EQ(status, 2);
    EXPECT_THAT(err, HasSubstr("option --library-folder is for a library on a server"));
}

// Thirty-two processes searching one library on one server at once, its search database there too,
// each give every row that the files give.
TEST_F(ServerLibraryTest, ThirtyTwoProcessesAtOnceGiveTheRowsOfTheFiles) {
    const std::string library = Generated(2000, 32);
    const std::string server = m_cluster.Uri("served");
    Copy(library, server);
    int status = 0;
    std::string err;
    const std::string search = std::string(FFS_TOOL_PATH) + " search --no-progress -a --format jsonl -t parts";
    const std::string fromFiles = Tool("search --no-progress -a --format jsonl -t parts -l '" + library + "'",
                                       &status, &err);
    ASSERT_EQ(status, 0) << err;
    ASSERT_THAT(fromFiles, HasSubstr("\"type\": \"Parts\""));
    const std::string outputs = m_temp.MakeDir("outputs");
    const std::string out = "'" + outputs + "'/";
    ffstest::RunCommand("for i in $(seq 32); do (" + search + " -l '" + server + "' > " + out + "out.$i 2> " + out +
                        "err.$i; echo $? > " + out + "status.$i) & done; wait");
    for (int i = 1; i <= 32; ++i) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i);
        EXPECT_EQ(ffstest::ReadFile(outputs + "/status." + n), "0\n") << ffstest::ReadFile(outputs + "/err." + n);
        EXPECT_EQ(ffstest::ReadFile(outputs + "/out." + n), fromFiles);
    }
}

// Every fault of a server is said in the log in one line that names the server and the cause, never
// a password, and the provider falls back: no library, no data source, or no rows.
TEST_F(ServerLibraryTest, FaultsAreLoggedNamingTheServer) {
    const std::string library = Generated(300, 11);
    const std::string server = m_cluster.Uri("served");
    struct Case {
        const char* name;
        const char* breakSql;  // run on the copied library
        bool loads;            // whether the library still loads
        const char* cause;
    };
    const Case cases[] = {
        {"a library table missing", "DROP TABLE lib_part_models", false, "lib_part_models"},
        {"a library table of another shape", "ALTER TABLE lib_parts ALTER COLUMN timestamp TYPE text", false,
         "not of the library's shape"},
        {"a parts table missing", "DROP TABLE \"Sorted\".pdb_pins", true, "pdb_pins"},
        {"a parts table of another shape", "ALTER TABLE \"Sorted\".pdb_parts ALTER COLUMN height TYPE text", true,
         "not of the parts database's shape"},
        {"a grant revoked",
         "CREATE ROLE reader LOGIN; GRANT USAGE ON SCHEMA public, \"Sorted\", \"Shuffled\" TO reader; "
         "GRANT SELECT ON ALL TABLES IN SCHEMA public, \"Sorted\", \"Shuffled\" TO reader; "
         "REVOKE SELECT ON \"Sorted\".pdb_properties FROM reader",
         true, "permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Copy(library, server);
        m_cluster.Sql("served", c.breakSql);
        const bool asReader = std::string(c.name) == "a grant revoked";
        const std::string location = asReader ? m_cluster.Uri("served", "reader") : server;
        LogLines log;
        CLibServer libServer(nullptr);
        ASSERT_EQ(libServer.Init(), 0);
        EXPECT_EQ(libServer.Load(location.c_str(), 1) == 0, c.loads);
        if (c.loads) {
            FreeFormSearch::CPdbDataProvider provider("Parts", m_settings, server, location, "SymbolNames", kScheme);
            ffstest::RecordingObserver observer;
            EXPECT_FALSE(provider.GetFirst(observer, "Sorted"));
            EXPECT_TRUE(provider.GetFirst(observer, "Shuffled"));
        }
        const std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_THAT(lines[0], HasSubstr("PostgreSQL server " + m_cluster.SocketDir() + " port 5432 database served"));
        EXPECT_THAT(lines[0], HasSubstr(c.cause));
        if (asReader) {
            m_cluster.Sql("served", "DROP OWNED BY reader CASCADE");
            m_cluster.Sql("postgres", "DROP ROLE reader");
        }
    }

    LogLines log;
    CLibServer unreachable(nullptr);
    unreachable.Init();
    EXPECT_NE(unreachable.Load("postgresql://postgres@%2Fno%2Fsuch%2Fdir:5432/served", 1), 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_THAT(log.Lines()[0], HasSubstr("PostgreSQL server /no/such/dir port 5432 database served: cannot connect"));
}

// A statement that waits longer than the statement timeout is stopped and said, as any fault.
TEST_F(ServerLibraryTest, AStatementTimeoutIsSaid) {
    const std::string server = m_cluster.Uri("served");
    Copy(Generated(300, 19), server);
    // A writer holds a lock on a table that the search reads.
    PGconn* writer = PQconnectdb(("host=" + m_cluster.SocketDir() + " dbname=served user=postgres").c_str());
    PQclear(PQexec(writer, "BEGIN; LOCK TABLE \"Sorted\".pdb_pins IN ACCESS EXCLUSIVE MODE"));
    LogLines log;
    const std::string location = server + "?options=-c%20statement_timeout%3D300";
    FreeFormSearch::CPdbDataProvider provider("Parts", m_settings, server, location, "SymbolNames", kScheme);
    ffstest::RecordingObserver observer;
    EXPECT_FALSE(provider.GetFirst(observer, "Sorted"));
    PQfinish(writer);
    EXPECT_TRUE(provider.GetFirst(observer, "Sorted"));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_THAT(lines[0], HasSubstr("PostgreSQL server " + m_cluster.SocketDir() + " port 5432 database served: "
                                    "canceling statement due to statement timeout"));
}

// A server that goes away during a search cuts it short: the log says so, naming the server, and
// the rows after it lack every datum, so that no host can take them for a complete search.
TEST_F(ServerLibraryTest, ALostConnectionIsSaidAndFailsTheRestOfTheSearch) {
    const std::string library = Generated(1500, 13);
    const std::string server = m_cluster.Uri("served");
    Copy(library, server);
    LogLines log;
    std::size_t rows = 0;
    const std::string searched = Rows(server, server, "Sorted", &rows, [&](std::size_t row) {
        if (row == 200) m_cluster.Stop();
    });
    m_cluster.Start();
    EXPECT_GT(rows, 400u);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_THAT(line, HasSubstr("PostgreSQL server " + m_cluster.SocketDir() + " port 5432 database served"));
        EXPECT_THAT(line, HasSubstr("connection"));
    }
    EXPECT_LE(lines.size(), 2u) << ::testing::PrintToString(lines);
    // The last row holds only what no server gave: its part number, texts left empty, the place.
    std::istringstream all(searched);
    std::string line, last;
    while (std::getline(all, line)) last = line;
    EXPECT_THAT(last, HasSubstr("Part Label=\x1f"));
    EXPECT_THAT(last, Not(HasSubstr("Top Cell=")));
}

// A librarian's commit during a search is not seen by it, in the library's tables nor in the parts
// database's; the next search sees it.
TEST_F(ServerLibraryTest, ASearchReadsOneSnapshot) {
    const std::string library = Generated(1500, 17);
    const std::string server = m_cluster.Uri("served");
    Copy(library, server);
    const std::string before = Rows(server, server, "Sorted");
    const std::string during = Rows(server, server, "Sorted", nullptr, [&](std::size_t row) {
        if (row == 400)
            m_cluster.Sql("served",
                          "UPDATE lib_parts SET label = 'changed'; UPDATE \"Sorted\".pdb_parts SET top_cell = 'changed'");
    });
    EXPECT_EQ(during, before);
    const std::string after = Rows(server, server, "Sorted");
    EXPECT_THAT(after, HasSubstr("Part Label=changed"));
    EXPECT_THAT(after, HasSubstr("Top Cell=changed"));
}

// A search of a partition of 100,000 parts, whose rows need eleven tables, costs the server a few
// dozen requests, and gives the rows of the files.
TEST_F(ServerLibraryTest, ASearchOfManyPartsTakesFewRequests) {
    constexpr int kParts = 100000;
    ffstest::LibraryFixture fixture;
    fixture.AddScheme(kScheme, true).AddPartsPartition(kScheme, "Many");
    for (int i = 0; i < kParts; ++i) {
        ffstest::LibPartData data;
        data.label = "Label " + std::to_string(i);
        data.timestamp = i;
        data.cells = {"CELL_" + std::to_string(i % 7)};
        data.symbols = {"sym_" + std::to_string(i % 11)};
        data.models = {"MODEL"};
        data.reuseBlocks = {"RB"};
        data.topCell = "TOP";
        data.height = i % 100;
        data.alternateCells = std::vector<std::string>{"ALT"};
        data.gates = std::vector<std::string>{"A", "B"};
        data.symbolGates = std::vector<ffstest::LibSymbolGate>{{"sym", "A"}};
        data.pins = std::vector<ffstest::LibPin>{{"1", "IN"}, {"2", "OUT"}};
        data.properties = std::vector<ffstest::LibProperty>{{"Value", std::to_string(i) + "k", 0}};
        char part[16];
        std::snprintf(part, sizeof part, "P-%06d", (i * 7919) % kParts);
        fixture.AddPart("Many", part, data);
    }
    const std::string path = fixture.Write(m_temp.File("many"), "Many.clb");
    ffstest::MakeSqliteFile(m_temp.File("many/search.db"),
                            "CREATE TABLE SymbolNames(Partition TEXT, Symbol TEXT, Extension TEXT);");
    const std::string server = m_cluster.Uri("served");
    Copy(path, server);
    m_cluster.Sql("served", "CREATE EXTENSION pg_stat_statements");

    FreeFormSearch::CPdbDataProvider provider("Parts", m_settings, server, server, "SymbolNames", kScheme);
    ffstest::RecordingObserver observer;
    Requests();
    std::size_t rows = 0;
    ASSERT_TRUE(provider.GetFirst(observer, "Many"));
    for (bool more = true; more; ++rows) {
        SearchPlugin::CRow row;
        more = provider.GetNext(row);
        if (rows == kParts - 1) {
            EXPECT_EQ(row.size(), 19u);
        }
    }
    EXPECT_EQ(rows, static_cast<std::size_t>(kParts));
    const long long requests = Requests();
    std::printf("requests of a search of %d parts: %lld\n", kParts, requests);
    EXPECT_GT(requests, 0);
    EXPECT_LE(requests, 50);
    // And every row is the file's.
    const std::string fromServer = Rows(server, server, "Many");
    EXPECT_EQ(fromServer, Rows(path, m_temp.File("many/search.db"), "Many"));
}

}  // namespace
