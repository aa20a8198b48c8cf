// Loads the shared plug-in at run time, as a host does, uses providers made through its C entry
// points, and unloads it again.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "testsupport/RecordingObserver.h"
#include "testsupport/TestSettings.h"
#include <ffsearch/cache/SymbolNamesMap.h>
#include <ffsearch/host/PerfCounter.h>
#include <ffsearch/module/ModuleStartup.h>
#include <ffsearch/rules/DSCategory.h>

namespace {

// Held as a std::string so that + can append file names to the macro's literal.
const std::string kDemo = FFS_DEMO_DIR;

// Linux lists one directory per thread of the process in /proc/self/task, so the entries counted
// are the threads; the test skips "." and "..". Gives 0 when the directory cannot be opened.
int ThreadCount() {
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(tasks);
    }
    return count;
}

// Snapshot merges the records of all threads by name pair, so a pair occurs at most once and the
// first match is already the total. A pair that was never recorded gives 0.
std::uint64_t Calls(const char* className, const char* operation) {
    for (const auto& entry : SearchPlugin::PerfCounter::Snapshot())
        if (entry.className == className && entry.operation == operation) return entry.count;
    return 0;
}

// RTLD_NOLOAD gives a handle only when the library is already in the process and never loads it. A
// handle found this way still counts as a reference, so it is closed at once; otherwise the check
// itself would keep the plug-in loaded.
bool IsLoaded() {
    void* handle = ::dlopen(FFS_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

// Plugin is the plug-in opened with dlopen and its entry points; the destructor closes it.
class Plugin {
public:
    // RTLD_NOW resolves every undefined function here, so a missing one fails the load and not a
    // later call. RTLD_LOCAL keeps the plug-in's symbols out of the global scope, so they are
    // reached through this handle. After a failed load the entry points stay null.
    Plugin() : m_handle(::dlopen(FFS_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL)) {
        if (m_handle == nullptr) return;
        createPdb =
            reinterpret_cast<FfsCreatePdbDataProviderFn>(::dlsym(m_handle, "ffs_CreatePdbDataProvider"));
        createSymbols = reinterpret_cast<FfsCreateSymbolDataProviderCLFn>(
            ::dlsym(m_handle, "ffs_CreateSymbolDataProviderCL"));
        destroy = reinterpret_cast<FfsDestroyDataProviderFn>(::dlsym(m_handle, "ffs_DestroyDataProvider"));
        purge = reinterpret_cast<FfsPurgeSymbolNamesCacheFn>(::dlsym(m_handle, "ffs_PurgeSymbolNamesCache"));
    }
    // A host that unloads the plug-in and goes on frees the symbol names cache first.
    ~Plugin() {
        // The order matters: purge points into the module's code, so it must run before dlclose.
        // For the same reason every provider must be destroyed before the Plugin goes out of
        // scope.
        if (purge != nullptr) purge();
        if (m_handle != nullptr) ::dlclose(m_handle);
    }
    // A copy would close the same handle a second time, dropping a reference it never took.
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool Loaded() const { return m_handle && createPdb && createSymbols && destroy && purge; }
    void* Handle() const { return m_handle; }
    // The provider borrows `settings`, which must outlive it; the caller releases the provider
    // with destroy. The temporary path strings last only until the call returns.
    SearchPlugin::IDataProvider* MakeParts(const ffstest::TestSettings& settings) const {
        return createPdb("Parts", &settings, (kDemo + "/search.db").c_str(), (kDemo + "/Demo.clb").c_str(),
                         "SymbolNames", "(Default)");
    }

    FfsCreatePdbDataProviderFn createPdb = nullptr;
    FfsCreateSymbolDataProviderCLFn createSymbols = nullptr;
    FfsDestroyDataProviderFn destroy = nullptr;
    FfsPurgeSymbolNamesCacheFn purge = nullptr;

private:
    void* m_handle;
};

TEST(ModuleStartupTest, LoadingRunsNothingAndUnloadingRemovesTheModule) {
    // All tests here may share one process, so this also catches a load left over from an earlier
    // one.
    ASSERT_FALSE(IsLoaded());
    SearchPlugin::PerfCounter::Reset();
    const int threads = ThreadCount();
    {
        // The inner block ends the Plugin's life, and with it the load, before the last check.
        Plugin plugin;
        ASSERT_TRUE(plugin.Loaded()) << ::dlerror();
        EXPECT_TRUE(IsLoaded());
        // No provider, configuration or cache was made, and no thread started.
        EXPECT_TRUE(SearchPlugin::PerfCounter::Snapshot().empty());
        EXPECT_EQ(ThreadCount(), threads);
    }
    EXPECT_FALSE(IsLoaded());
}

TEST(ModuleStartupTest, VersionEntryPointGivesTheProjectVersion) {
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded()) << ::dlerror();
    const auto version = reinterpret_cast<FfsGetVersionFn>(::dlsym(plugin.Handle(), "ffs_GetVersion"));
    ASSERT_NE(version, nullptr) << ::dlerror();
    // The text lives in the module, so it is compared while the plug-in is still open.
    EXPECT_STREQ(version(), FFS_EXPECTED_VERSION);
}

TEST(ModuleStartupTest, ProvidersMadeThroughTheEntryPointsSearchTheLibrary) {
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded()) << ::dlerror();
    const ffstest::TestSettings settings;

    SearchPlugin::IDataProvider* symbols =
        plugin.createSymbols("Symbols", &settings, (kDemo + "/Demo.clb").c_str(), "(Default)");
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(symbols->GetDSNames(), SearchPlugin::CNameSet({"Analog", "Digital", "Discrete"}));
    ffstest::RecordingObserver observer;
    int rows = 0;
    // GetNext fills a row and tells whether another follows, so the row is counted even when it
    // returns false: results true, true, false make three rows.
    for (bool more = symbols->GetFirst(observer, "Digital"); more;) {
        SearchPlugin::CRow row;
        more = symbols->GetNext(row);
        ++rows;
    }
    EXPECT_EQ(rows, 3);
    plugin.destroy(symbols);

    SearchPlugin::IDataProvider* parts = plugin.MakeParts(settings);
    ASSERT_NE(parts, nullptr);
    EXPECT_TRUE(parts->initialize());
    EXPECT_EQ(parts->GetDSNames(), SearchPlugin::CNameSet({"Capacitors", "ICs", "Resistors"}));
    EXPECT_TRUE(parts->GetFirst(observer, "ICs"));
    // The provider is destroyed with its search still open, as no GetNext followed GetFirst.
    plugin.destroy(parts);

    // Empty strings pass the entry points' null checks, so in each of these two calls the single
    // null argument is what gets refused.
    EXPECT_EQ(plugin.createPdb("Parts", nullptr, "", "", "", ""), nullptr);
    EXPECT_EQ(plugin.createSymbols(nullptr, &settings, "", ""), nullptr);
    plugin.destroy(nullptr);
}

// The module's four static objects, found through their exported symbols.
struct SStatics {
    // These pointers lead into the loaded module and are valid only while its Plugin is open.
    const std::map<std::string, FreeFormSearch::DSCategory::ECategory>* categories = nullptr;
    const std::set<std::string>* plItemTypes = nullptr;
    std::mutex* access = nullptr;
    // dlsym gives the address of the reference itself, which is stored as a pointer, so one more
    // dereference leads to the map.
    const std::map<std::string, std::shared_ptr<FreeFormSearch::SymbolNamesMap>>* globalCache = nullptr;

    explicit SStatics(void* handle) {
        // The names are mangled by the Itanium C++ ABI, with libstdc++'s cxx11 tag. Renaming a
        // static or changing its namespace makes dlsym give null, which Found reports; a changed
        // type goes unnoticed, as the cast from void* is unchecked.
        categories = static_cast<decltype(categories)>(
            ::dlsym(handle, "_ZN14FreeFormSearch10DSCategory12s_categoriesB5cxx11E"));
        plItemTypes = static_cast<decltype(plItemTypes)>(
            ::dlsym(handle, "_ZN14FreeFormSearch7PLUtils13s_PLItemTypesB5cxx11E"));
        access = static_cast<std::mutex*>(::dlsym(handle, "_ZN14FreeFormSearch16SymbolNamesCache8s_accessE"));
        // The table is a reference to storage that is never destroyed.
        if (const auto reference = static_cast<decltype(globalCache)*>(
                ::dlsym(handle, "_ZN14FreeFormSearch16SymbolNamesCache13s_globalCacheB5cxx11E")))
            globalCache = *reference;
    }
    bool Found() const { return categories && plItemTypes && access && globalCache; }
};

TEST(ModuleStartupTest, EveryLoadStartsWithEmptyStaticObjects) {
    const ffstest::TestSettings settings;
    // The second pass would show anything that the first load left behind.
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        // The counters outlive the plug-in, so without this the second pass would count 2 builds
        // instead of 1.
        SearchPlugin::PerfCounter::Reset();
        {
            Plugin plugin;
            ASSERT_TRUE(plugin.Loaded()) << ::dlerror();
            const SStatics statics(plugin.Handle());
            ASSERT_TRUE(statics.Found());
            EXPECT_TRUE(statics.categories->empty());
            EXPECT_TRUE(statics.plItemTypes->empty());
            EXPECT_TRUE(statics.globalCache->empty());
            ASSERT_TRUE(statics.access->try_lock());
            // Purging the cache locks this mutex, so it must not stay held.
            statics.access->unlock();

            SearchPlugin::IDataProvider* first = plugin.MakeParts(settings);
            SearchPlugin::IDataProvider* second = plugin.MakeParts(settings);
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            // Within one load the second provider shares the map that the first one built.
            EXPECT_EQ(statics.globalCache->size(), 1u);
            EXPECT_EQ(Calls("SymbolNamesCacheBuilderSQL", "Build"), 1u);
            plugin.destroy(second);
            plugin.destroy(first);
            // Purged by hand so that the emptied table can be seen while the module is loaded; the
            // destructor's own purge then finds nothing to free.
            plugin.purge();
            EXPECT_TRUE(statics.globalCache->empty());
        }
        // Unloaded, so the next load constructs the statics afresh.
        ASSERT_FALSE(IsLoaded());
    }
}

}  // namespace
