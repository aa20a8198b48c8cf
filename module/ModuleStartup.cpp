#include <new>

#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/module/ModuleStartup.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>
#include <ffsearch/providers/symbols/CSymbolDataProviderCL.h>

// The static objects of the module need no start-up code: the run time constructs them, empty, when
// the library is loaded and destroys them when it is unloaded.

extern "C" {

SearchPlugin::IDataProvider* ffs_CreatePdbDataProvider(const char* type,
                                                       const FreeFormSearch::IVelaLibrariesSettings* settings,
                                                       const char* databasePath, const char* libraryFile,
                                                       const char* table, const char* schemeName) {
    if (!type || !settings || !databasePath || !libraryFile || !table || !schemeName) return nullptr;
    // No C++ exception may leave a C entry point: the caller may not be able to catch it.
    try {
        return new FreeFormSearch::CPdbDataProvider(type, *settings, databasePath, libraryFile, table,
                                                    schemeName);
    } catch (...) {
        return nullptr;
    }
}

SearchPlugin::IDataProvider* ffs_CreateSymbolDataProviderCL(
    const char* type, const FreeFormSearch::IVelaLibrariesSettings* settings, const char* libraryFile,
    const char* schemeName) {
    if (!type || !settings || !libraryFile || !schemeName) return nullptr;
    try {
        return new FreeFormSearch::CSymbolDataProviderCL(type, *settings, libraryFile, schemeName);
    } catch (...) {
        return nullptr;
    }
}

void ffs_DestroyDataProvider(SearchPlugin::IDataProvider* provider) {
    delete provider;
}

void ffs_PurgeSymbolNamesCache(void) {
    try {
        FreeFormSearch::SymbolNamesCache::PurgeCache();
    } catch (...) {
        // Only locking the cache's mutex can fail; the maps then stay, as they would without the call.
    }
}

const char* ffs_GetVersion(void) {
    return FFS_VERSION;
}

}  // extern "C"
