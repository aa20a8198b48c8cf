// Speed of the symbol names cache on search databases of 10,000 to 1,000,000 rows in 200 partitions,
// each row's partition different from the last one's:
//   cache_build             building the cache through the SQL builder, beside stepping the same
//                           SELECT alone with the SQLite C API; counter peak_MB is the most memory
//                           that the build held at once (C++ heap and SQLite's own), page_faults
//                           the pages the build touched first;
//   cache_lookup_partition  GetSymbols of "partition:symbol[.extension]", beside one hash lookup of
//                           the same key in a std::unordered_map that holds the answers;
//   cache_lookup_any        the same without a partition.
// FFS_BENCH_QUICK=1 runs the sizes 1,000 to 100,000.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem.hpp>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>

// Every C++ allocation of the process is counted while g_counting is set, so that a benchmark can
// read the peak it caused; timed runs leave it clear, as the counting itself costs time.
namespace {
std::atomic<bool> g_counting{true};
std::atomic<std::int64_t> g_heapInUse{0};
std::atomic<std::int64_t> g_heapPeak{0};

void* Allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (!g_counting.load(std::memory_order_relaxed)) return p;
    const std::int64_t now = g_heapInUse += static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Release(void* p) noexcept {
    if (!p) return;
    if (!g_counting.load(std::memory_order_relaxed)) {
        std::free(p);
        return;
    }
    g_heapInUse -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}

namespace {

using FreeFormSearch::SymbolNamesCache;
using FreeFormSearch::SymbolNamesCacheBuilderSQL;

const char* const kTable = "Symbols";
const char* const kSelect = "SELECT Partition, Symbol, Extension FROM \"Symbols\"";
constexpr int kPartitions = 200;

void Check(int result, sqlite3* db, const char* what) {
    if (result != SQLITE_OK && result != SQLITE_DONE)
        throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "?"));
}

// A search database of `rows` rows in a temporary folder, removed with the object: row i holds
// partition Part<i mod 200>, symbol sym<i / 3> and extension .<i mod 3 + 1>, so that each
// (partition, symbol) has one extension.
class SearchDatabase {
public:
    explicit SearchDatabase(int rows) : m_rows(rows) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ffsbench-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_folder = buffer.data();
        m_path = m_folder + "/search.db";
        sqlite3* db = nullptr;
        Check(sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db,
              "create");
        const std::string script =
            "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
            "CREATE TABLE Symbols(Partition TEXT, Symbol TEXT, Extension TEXT);"
            "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM c WHERE i<" +
            std::to_string(rows - 1) +
            ") INSERT INTO Symbols SELECT 'Part'||(i%200), 'sym'||(i/3), '.'||(i%3+1) FROM c;";
        Check(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), db, "fill");
        sqlite3_close(db);
    }
    ~SearchDatabase() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(m_folder, ignored);
    }
    SearchDatabase(const SearchDatabase&) = delete;
    SearchDatabase& operator=(const SearchDatabase&) = delete;

    const std::string& Path() const { return m_path; }
    int Rows() const { return m_rows; }

private:
    int m_rows;
    std::string m_folder;
    std::string m_path;
};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The database of one size and, once a lookup benchmark asks, its built cache with the queries of
// the lookup benchmarks and the anchor's table of their answers. One size is held at a time; the
// benchmarks run size by size.
class Fixture {
public:
    static Fixture& For(int rows) {
        static std::unique_ptr<Fixture> held;
        if (!held || held->m_database.Rows() != rows) {
            held.reset();
            held.reset(new Fixture(rows));
        }
        return *held;
    }

    const std::string& Path() const { return m_database.Path(); }

    struct Lookups {
        SymbolNamesCache cache;
        std::vector<std::string> withPartition, withoutPartition;
        std::unordered_map<std::string, std::vector<std::string>> answers;  // by lower-case query
    };
    const Lookups& Cache() {
        if (!m_lookups) m_lookups = MakeLookups();
        return *m_lookups;
    }

private:
    explicit Fixture(int rows) : m_database(rows) {}

    std::unique_ptr<Lookups> MakeLookups() const {
        auto lookups = std::make_unique<Lookups>();
        SymbolNamesCache::PurgeCache();
        lookups->cache.Build(std::make_shared<SymbolNamesCacheBuilderSQL>(Path(), kTable), "SQL::Symbols");
        // Symbol k lies in partitions 3k, 3k+1 and 3k+2 (mod 200) with extensions .1, .2 and .3.
        const int symbols = m_database.Rows() / 3;
        for (int q = 0; q < 1024; ++q) {
            const int k = static_cast<int>(static_cast<std::int64_t>(q) * 7919 % symbols);
            const int j = q % 3;
            const std::string partition = "PART" + std::to_string((3 * k + j) % kPartitions);
            const std::string symbol = (q % 2 ? "Sym" : "SYM") + std::to_string(k);
            static const char* const kForms[] = {".1", "", ".9", "missing"};
            const std::string form = q % 4 == 0 ? "." + std::to_string(j + 1) : kForms[q % 4];
            const std::string name = form == "missing" ? "nosuch" + std::to_string(k) : symbol + form;
            lookups->withPartition.push_back(partition + ":" + name);
            lookups->withoutPartition.push_back(name);
        }
        for (const auto* list : {&lookups->withPartition, &lookups->withoutPartition})
            for (const std::string& query : *list)
                lookups->answers[Lower(query)] = lookups->cache.GetSymbols(query);
        return lookups;
    }

    SearchDatabase m_database;
    std::unique_ptr<Lookups> m_lookups;
};

void BuildAnchor(benchmark::State& state) {
    const std::string& path = Fixture::For(static_cast<int>(state.range(0))).Path();
    std::int64_t rows = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
        sqlite3_stmt* select = nullptr;
        Check(sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr), db, "prepare");
        std::size_t bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            if (sqlite3_column_type(select, 0) == SQLITE_NULL) continue;
            for (int field = 0; field < 3; ++field)
                bytes += std::char_traits<char>::length(
                    reinterpret_cast<const char*>(sqlite3_column_text(select, field)));
            ++rows;
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(rows);
}

// One build of `builder`'s table into a fresh cache, from a heap that holds nothing of earlier builds,
// as the first build of a process does: freed memory goes back to the system first. Gives the most
// memory the build held at once (C++ heap and SQLite's own) when allocations are being counted, and
// in `*pageFaults` the page faults it caused.
std::int64_t BuildOnce(const std::shared_ptr<SymbolNamesCacheBuilderSQL>& builder, benchmark::State* timed,
                       long* pageFaults = nullptr) {
    SymbolNamesCache::PurgeCache("SQL::Bench");
    malloc_trim(0);
    SymbolNamesCache cache;
    const std::int64_t before = g_heapInUse.load();
    g_heapPeak = before;
    sqlite3_memory_highwater(1);
    const std::int64_t sqliteBefore = sqlite3_memory_used();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const long faultsBefore = usage.ru_minflt;
    if (timed) timed->ResumeTiming();

    cache.Build(builder, "SQL::Bench");

    if (timed) timed->PauseTiming();
    ::getrusage(RUSAGE_SELF, &usage);
    if (pageFaults) *pageFaults = usage.ru_minflt - faultsBefore;
    const std::int64_t peak = g_heapPeak.load() - before + sqlite3_memory_highwater(0) - sqliteBefore;
    SymbolNamesCache::PurgeCache("SQL::Bench");
    return peak;
}

void BuildSystem(benchmark::State& state) {
    const std::string& path = Fixture::For(static_cast<int>(state.range(0))).Path();
    const auto builder = std::make_shared<SymbolNamesCacheBuilderSQL>(path, kTable);
    // The peak and the page faults come from one untimed build; the timed ones count nothing.
    long pageFaults = 0;
    const std::int64_t peak = BuildOnce(builder, nullptr, &pageFaults);
    g_counting = false;
    for (auto _ : state) {
        state.PauseTiming();
        BuildOnce(builder, &state);
        state.ResumeTiming();
    }
    g_counting = true;
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["page_faults"] = static_cast<double>(pageFaults);
}

void Lookups(benchmark::State& state, bool partition) {
    const Fixture::Lookups& fixture = Fixture::For(static_cast<int>(state.range(0))).Cache();
    const auto& queries = partition ? fixture.withPartition : fixture.withoutPartition;
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        found += fixture.cache.GetSymbols(queries[i]).size();
        i = (i + 1) % queries.size();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}

void LookupsAnchor(benchmark::State& state, bool partition) {
    const Fixture::Lookups& fixture = Fixture::For(static_cast<int>(state.range(0))).Cache();
    std::vector<std::string> keys;
    for (const std::string& query : partition ? fixture.withPartition : fixture.withoutPartition)
        keys.push_back(Lower(query));
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        const std::vector<std::string> names = fixture.answers.find(keys[i])->second;
        found += names.size();
        i = (i + 1) % keys.size();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}

void Register() {
    const bool quick = std::getenv("FFS_BENCH_QUICK") && std::string(std::getenv("FFS_BENCH_QUICK")) == "1";
    const std::vector<int> sizes =
        quick ? std::vector<int>{1000, 10000, 100000} : std::vector<int>{10000, 100000, 1000000};
    // Size by size, so that the fixture of one size is made once. The argument is the size, so that
    // the names read <job>/<system|anchor>/<size>.
    for (const int rows : sizes) {
        // Builds are timed as the median of three runs of a second or more each.
        for (auto* build : {benchmark::RegisterBenchmark("cache_build/anchor", BuildAnchor),
                            benchmark::RegisterBenchmark("cache_build/system", BuildSystem)}) {
            build->Arg(rows)->Unit(benchmark::kMillisecond);
            if (!quick) build->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
        }
        for (const bool partition : {true, false}) {
            const std::string job = partition ? "cache_lookup_partition" : "cache_lookup_any";
            benchmark::RegisterBenchmark((job + "/system").c_str(), Lookups, partition)->Arg(rows);
            benchmark::RegisterBenchmark((job + "/anchor").c_str(), LookupsAnchor, partition)->Arg(rows);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
