/*
 * Exercises a cache that builds a symbol names map once per key, shares it through a process-wide
 * table and answers name and filter queries from it. Fixed triples from a small builder replace
 * the database in most tests, and a saver that keeps the pointer it receives shows which map an
 * object holds. Since the table outlives a test, the fixture purges it after each one, and the two
 * thread tests outside the fixture do so themselves. Those two check that one key is built once
 * under contention and that readers keep working during purges.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>
#include <ffsearch/host/PerfCounter.h>

namespace FreeFormSearch {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Triple = std::tuple<std::string, std::string, std::string>;

// Fills the map with fixed triples, counts its calls and gives a chosen result; it can throw after
// storing its first triple, as a builder failing half-way would.
class FixedBuilder final : public ISymbolNamesCacheBuilder {
public:
    // A false `result` does not stop the filling: the triples are stored and only the return value
    // reports failure.
    explicit FixedBuilder(std::vector<Triple> triples, bool result = true, bool throwAfterFirst = false)
        : m_triples(std::move(triples)), m_result(result), m_throwAfterFirst(throwAfterFirst) {}

    bool Build(std::shared_ptr<SymbolNamesMap> map) const override {
        // Counted before anything can throw, so a failed attempt counts as a call too.
        ++calls;
        // Keeps a share of the map, so a test can compare pointers with it later, even after the
        // table has dropped the key.
        filled = map;
        for (const auto& [partition, symbol, extension] : m_triples) {
            (*map)[partition][symbol].insert(extension);
            if (m_throwAfterFirst) throw std::runtime_error("source failed");
        }
        return m_result;
    }

    // Build is const in the interface, so what it records about its calls has to be mutable.
    mutable std::atomic<int> calls{0};
    mutable std::shared_ptr<SymbolNamesMap> filled;

private:
    std::vector<Triple> m_triples;
    bool m_result;
    bool m_throwAfterFirst;
};

// Records the map it is handed, so that a test can tell which map a cache object holds.
class RecordingSaver final : public ISymbolNamesCacheSaver {
public:
    bool Save(std::shared_ptr<SymbolNamesMap> map, std::string& out) override {
        saved = map;
        // A fixed text lets a test see that the caller's own string was passed through.
        out = "saved";
        return true;
    }
    std::shared_ptr<SymbolNamesMap> saved;
};

// Exposes the process-wide table to the tests.
struct CacheTable : SymbolNamesCache {
    // Neither helper takes the cache's mutex, so they are for moments when no other thread builds
    // or purges.
    static bool Holds(const std::string& key) { return s_globalCache.count(key) != 0; }
    static std::shared_ptr<SymbolNamesMap> At(const std::string& key) { return s_globalCache.at(key); }
};

// Returns the very map the object holds and not a copy, so pointer comparison shows sharing. It
// goes through Save and is therefore counted as a Save by the timers.
std::shared_ptr<SymbolNamesMap> MapOf(const SymbolNamesCache& cache) {
    auto saver = std::make_shared<RecordingSaver>();
    std::string out;
    cache.Save(saver, out);
    return saver->saved;
}

// The triples are picked for parsing: res occurs in two partitions with different case, a.b has a
// dot inside the symbol, and x:y has a colon inside it.
const std::vector<Triple> kLibrary = {
    {"P1", "res", ".1"}, {"P1", "res", ".2"}, {"P2", "Res", ".1"}, {"P1", "a.b", ".c"}, {"P1", "x:y", ".Sym"},
};

class SymbolNamesCacheTest : public ::testing::Test {
protected:
    // Several tests reuse the key "key". Without the purge, a later one would be given the earlier
    // map and its builder would not run.
    void TearDown() override { SymbolNamesCache::PurgeCache(); }

    // If the key is already stored, the triples are ignored and the object gets the stored map.
    // The returned object keeps its own share.
    SymbolNamesCache Build(const std::vector<Triple>& triples, const std::string& key) {
        SymbolNamesCache cache;
        cache.Build(std::make_shared<FixedBuilder>(triples), key);
        return cache;
    }
};

TEST_F(SymbolNamesCacheTest, LooksUpNamesWithAndWithoutPartitionAndExtension) {
    const SymbolNamesCache cache = Build(kLibrary, "lookup");
    // The partition ends at the first colon and the extension starts at the last dot. So
    // p1:X:Y.SYM is partition p1, symbol X:Y and extension .SYM, while a.b asks for symbol a with
    // extension .b and finds nothing, although a symbol a.b exists. No partition, or an empty one
    // as in :res, means all partitions, and no extension means all extensions. An empty symbol
    // matches nothing here, nor does the lone dot in "res.".
    const struct {
        std::string query;
        std::vector<std::string> expected;
    } cases[] = {
        {"RES", {"P1:res.1", "P1:res.2", "P2:Res.1"}},
        {":res", {"P1:res.1", "P1:res.2", "P2:Res.1"}},
        {"res.1", {"P1:res.1", "P2:Res.1"}},
        {"RES.2", {"P1:res.2"}},
        {"p1:RES.2", {"P1:res.2"}},
        {"P2:res", {"P2:Res.1"}},
        {"P1:res.3", {}},
        {"P3:res", {}},
        {"P1:", {}},
        {"", {}},
        {"a.b.c", {"P1:a.b.c"}},
        {"a.b", {}},
        {"p1:X:Y.SYM", {"P1:x:y.Sym"}},
        {"P1:x:y", {"P1:x:y.Sym"}},
        {"res.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("query '" + c.query + "'");
        // The order counts as well as the contents, and answers carry the stored spelling whatever
        // the case of the query.
        EXPECT_THAT(cache.GetSymbols(c.query), ElementsAreArray(c.expected));
    }
}

TEST_F(SymbolNamesCacheTest, FilterSeesEveryTripleInCaseInsensitiveOrder) {
    // Rows are given out of order, with .B before .a. Plain byte order would keep capital B ahead
    // of small a, so the expected .a first shows that case is ignored.
    const SymbolNamesCache cache = Build(
        {{"b", "z", ".2"}, {"b", "Y", ".1"}, {"A", "s", ".B"}, {"A", "s", ".a"}, {"c", "q", ".1"}}, "walk");
    std::vector<Triple> seen;
    SymbolFilter all = [&seen](const std::string& p, const std::string& s, const std::string& e) {
        seen.emplace_back(p, s, e);
        return true;
    };
    EXPECT_THAT(cache.GetSymbols(all), ElementsAre("A:s.a", "A:s.B", "b:Y.1", "b:z.2", "c:q.1"));
    // The filter is handed the three parts separately and in stored spelling, starting with the
    // first triple of the map.
    EXPECT_EQ(seen.front(), Triple("A", "s", ".a"));

    SymbolFilter firstExtensions = [](const std::string&, const std::string&, const std::string& e) {
        return e == ".1";
    };
    EXPECT_THAT(cache.GetSymbols(firstExtensions), ElementsAre("b:Y.1", "c:q.1"));
}

TEST_F(SymbolNamesCacheTest, EmptyFilterThrowsOnlyWhenThereIsATriple) {
    SymbolFilter none;
    // Calling an empty std::function throws bad_function_call. With no triples the filter is not
    // called, so the next line gets an empty answer instead.
    EXPECT_THROW(Build(kLibrary, "full").GetSymbols(none), std::bad_function_call);
    EXPECT_THAT(Build({}, "empty").GetSymbols(none), IsEmpty());
}

TEST_F(SymbolNamesCacheTest, SecondBuildUnderAKeyTakesTheStoredMapEvenAfterAFailure) {
    auto failing = std::make_shared<FixedBuilder>(kLibrary, /*result=*/false);
    SymbolNamesCache first;
    EXPECT_FALSE(first.Build(failing, "key"));
    // The map stays in the table although the builder reported failure, so later builds under this
    // key do not try again.
    EXPECT_EQ(CacheTable::At("key"), failing->filled);

    auto second = std::make_shared<FixedBuilder>(std::vector<Triple>{{"Other", "sym", ".1"}});
    SymbolNamesCache other;
    // A hit returns true without running the builder, even though the build that stored this map
    // returned false. Callers learn of the failure from the first call only.
    EXPECT_TRUE(other.Build(second, "key"));
    EXPECT_EQ(second->calls, 0);
    EXPECT_EQ(MapOf(other), failing->filled);
    EXPECT_THAT(other.GetSymbols("res.2"), ElementsAre("P1:res.2"));

    // A copy shares the map too.
    const SymbolNamesCache copy = other;
    // Copying the object shares the pointer; the triples are not duplicated.
    EXPECT_EQ(MapOf(copy), failing->filled);
}

TEST_F(SymbolNamesCacheTest, KeysCompareExactly) {
    auto lower = std::make_shared<FixedBuilder>(std::vector<Triple>{{"P", "lower", ".1"}});
    auto upper = std::make_shared<FixedBuilder>(std::vector<Triple>{{"P", "upper", ".1"}});
    SymbolNamesCache a, b;
    a.Build(lower, "SQL::Symbols");
    b.Build(upper, "SQL::SYMBOLS");
    // Unlike the names inside a map, keys are case-sensitive, so the second spelling is a miss and
    // its builder has to run.
    EXPECT_EQ(upper->calls, 1);
    EXPECT_THAT(a.GetSymbols("upper"), IsEmpty());
    EXPECT_THAT(b.GetSymbols("upper"), ElementsAre("P:upper.1"));
}

TEST_F(SymbolNamesCacheTest, PurgeReleasesOnlyTheTablesShare) {
    SymbolNamesCache kept = Build(kLibrary, "one");
    // The returned object is dropped at once, so from here on the table alone keeps this map.
    Build(kLibrary, "two");

    SymbolNamesCache::PurgeCache("ONE");  // keys compare exactly: nothing removed
    EXPECT_TRUE(CacheTable::Holds("one"));
    SymbolNamesCache::PurgeCache("one");
    EXPECT_FALSE(CacheTable::Holds("one"));
    EXPECT_TRUE(CacheTable::Holds("two"));
    // The object has its own share of the map, so purging the key does not disturb its lookups.
    EXPECT_THAT(kept.GetSymbols("P2:res"), ElementsAre("P2:Res.1"));

    SymbolNamesCache::PurgeCache();
    EXPECT_FALSE(CacheTable::Holds("two"));
    auto again = std::make_shared<FixedBuilder>(std::vector<Triple>{});
    EXPECT_TRUE(kept.Build(again, "two"));
    // One call shows that the purge really emptied the key, as a stored map would have left the
    // count at zero.
    EXPECT_EQ(again->calls, 1);
    // A second Build binds the object to the new map.
    EXPECT_THAT(kept.GetSymbols("res"), IsEmpty());
}

TEST_F(SymbolNamesCacheTest, ThrowingBuilderStoresNothingAndReleasesTheMutex) {
    SymbolNamesCache cache;
    auto throwing = std::make_shared<FixedBuilder>(kLibrary, true, /*throwAfterFirst=*/true);
    // The exception passes through Build to the caller, and the key stays free for another try.
    EXPECT_THROW(cache.Build(throwing, "key"), std::runtime_error);
    EXPECT_FALSE(CacheTable::Holds("key"));
    // The object keeps what was filled before the throw.
    EXPECT_THAT(cache.GetSymbols("res"), ElementsAre("P1:res.1"));

    auto good = std::make_shared<FixedBuilder>(kLibrary);
    // This second call would hang if the throw had left the mutex locked. The builder runs again
    // because nothing was stored under the key.
    EXPECT_TRUE(cache.Build(good, "key"));
    EXPECT_EQ(good->calls, 1);
}

TEST_F(SymbolNamesCacheTest, MissingBuilderOrSaverIsAClearError) {
    SymbolNamesCache cache;
    // A null builder is refused with an exception before the key is stored, so a later build under
    // it can still succeed.
    EXPECT_THROW(cache.Build(nullptr, "key"), std::invalid_argument);
    EXPECT_FALSE(CacheTable::Holds("key"));
    std::string out;
    EXPECT_THROW(cache.Save(nullptr, out), std::invalid_argument);

    // Under a stored key the builder is not needed.
    Build(kLibrary, "key");
    // The table is looked up before the builder is needed, so a null one is accepted here.
    EXPECT_TRUE(cache.Build(nullptr, "key"));
    EXPECT_THAT(cache.GetSymbols("a.b.c"), ElementsAre("P1:a.b.c"));
}

TEST_F(SymbolNamesCacheTest, UnbuiltObjectAnswersAsEmpty) {
    const SymbolNamesCache cache;
    SymbolFilter all = [](const std::string&, const std::string&, const std::string&) { return true; };
    EXPECT_THAT(cache.GetSymbols("res"), IsEmpty());
    EXPECT_THAT(cache.GetSymbols(all), IsEmpty());
    const auto map = MapOf(cache);
    // Even before a Build the saver is handed a real, empty map and not a null pointer.
    ASSERT_NE(map, nullptr);
    EXPECT_THAT(*map, IsEmpty());
}

TEST_F(SymbolNamesCacheTest, SaveHandsTheMapAndTheOutputToTheSaver) {
    const SymbolNamesCache cache = Build(kLibrary, "save");
    auto saver = std::make_shared<RecordingSaver>();
    std::string out;
    EXPECT_TRUE(cache.Save(saver, out));
    EXPECT_EQ(out, "saved");
    // The same pointer is expected, so the saver works on the shared map and must not change it.
    EXPECT_EQ(saver->saved, CacheTable::At("save"));
}

TEST_F(SymbolNamesCacheTest, OperationsAreTimedUnderTheirNames) {
    // The counters span the whole process, so entries left by earlier tests are cleared first.
    SearchPlugin::PerfCounter::Reset();
    const SymbolNamesCache cache = Build(kLibrary, "timed");
    SymbolFilter all = [](const std::string&, const std::string&, const std::string&) { return true; };
    cache.GetSymbols("res");
    cache.GetSymbols(all);
    // Called only for the Save that it performs, which supplies the last of the four names.
    MapOf(cache);
    std::vector<std::string> names;
    for (const auto& entry : SearchPlugin::PerfCounter::Snapshot())
        if (entry.className == "SymbolNamesCache") names.push_back(entry.operation);
    // The two GetSymbols overloads are timed apart: the one taking a filter appears as
    // GetSymbolsCallBack.
    EXPECT_THAT(names, ElementsAre("Build", "GetSymbols", "GetSymbolsCallBack", "Save"));
}

// Many providers building one key at once: the table is read once and every object shares its map.
TEST(SymbolNamesCacheConcurrency, OneKeyBuiltFromManyThreadsReadsTheDatabaseOnce) {
    ffstest::TempDir dir;
    const std::string database = dir.File("search.db");
    std::string script = "BEGIN; CREATE TABLE Symbols(Partition TEXT, Symbol TEXT, Extension TEXT);";
    for (int i = 0; i < 200; ++i)
        script += "INSERT INTO Symbols VALUES('Part" + std::to_string(i % 7) + "','sym" + std::to_string(i) +
                  "','.1');";
    ffstest::MakeSqliteFile(database, script + "COMMIT;");
    // The count checked at the end must cover these threads alone, not the builders of earlier
    // tests.
    SearchPlugin::PerfCounter::Reset();

    constexpr int kThreads = 12;
    // Each thread writes only the elements at its own index, so the vectors need no lock as long
    // as they are not resized.
    std::vector<SymbolNamesCache> caches(kThreads);
    std::vector<std::shared_ptr<SymbolNamesMap>> maps(kThreads);
    std::vector<std::vector<std::string>> answers(kThreads);
    // A simple start gate: each thread takes one off and then yields until the count is zero, so
    // all twelve reach Build at nearly the same moment.
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto builder = std::make_shared<SymbolNamesCacheBuilderSQL>(database, "Symbols");
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            // Every thread brings its own builder but the same key, so one of them reads the
            // database and the others must wait for that map.
            caches[t].Build(builder, "SQL::Symbols");
            maps[t] = MapOf(caches[t]);
            answers[t] = caches[t].GetSymbols("sym42");
        });
    }
    for (auto& thread : threads) thread.join();

    std::uint64_t builds = 0;
    for (const auto& entry : SearchPlugin::PerfCounter::Snapshot())
        if (entry.className == "SymbolNamesCacheBuilderSQL") builds = entry.count;
    // The builder times its own runs, so a count of one means that a single thread read the table.
    EXPECT_EQ(builds, 1u);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(maps[t], maps[0]);
        // Row 42 went into partition 42 % 7 = 0, hence Part0.
        EXPECT_THAT(answers[t], ElementsAre("Part0:sym42.1"));
    }
    // The remainder by 7 takes the values 0 to 6, which makes seven partitions.
    EXPECT_EQ(maps[0]->size(), 7u);
    SymbolNamesCache::PurgeCache();
}

// Readers of a built map run without the mutex while other keys are built and purged.
TEST(SymbolNamesCacheConcurrency, ReadersOfABuiltMapRunBesideBuildsAndPurges) {
    SymbolNamesCache shared;
    // Built before any thread starts. From then on the readers only look at it, which is why they
    // need no lock.
    shared.Build(std::make_shared<FixedBuilder>(kLibrary), "shared");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // The three answers are P1:res.1, P1:res.2 and P2:Res.1. Failures are counted in an
            // atomic because four threads may report them.
            for (int i = 0; i < 500; ++i)
                if (shared.GetSymbols("res").size() != 3) ++wrong;
        });
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) {
                SymbolNamesCache own;
                // Each thread keeps to its own key. Round 0 builds and purges it, round 1 builds
                // it again and leaves it, and round 2 finds it stored, so both hits and misses
                // occur.
                own.Build(std::make_shared<FixedBuilder>(kLibrary), "other" + std::to_string(t));
                // Odd rounds purge the key the readers' map was stored under. That takes away only
                // the table's share; `shared` still holds the map.
                SymbolNamesCache::PurgeCache(i % 2 ? "shared" : "other" + std::to_string(t));
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    SymbolNamesCache::PurgeCache();
}

}  // namespace
}  // namespace FreeFormSearch
