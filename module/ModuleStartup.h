#pragma once

#include <ffsearch/config/IVelaLibrariesSettings.h>
#include <ffsearch/host/Export.h>
#include <ffsearch/host/IDataProvider.h>

/// \file
/// Module start-up and shut-down of the plug-in, and its C entry points.
///
/// Loading the shared library constructs the system's static objects, all of them empty (the tables
/// of data source categories and PL item types, the symbol names cache's mutex and its table of
/// maps); no provider, configuration, table entry or cache is made at load. Unloading destroys them
/// in reverse order, except the symbol names cache's table, which is never destroyed (so that exit
/// does not free its maps node by node): a host that unloads the plug-in and goes on calls
/// ffs_PurgeSymbolNamesCache first. Nothing else runs at load or unload: the plug-in has no start-up
/// hook of its own.
///
/// A host that links the plug-in constructs providers through their exported constructors. A host
/// that opens it at run time (dlopen) resolves the C functions below with dlsym, which needs no
/// knowledge of C++ name mangling. A provider they make belongs to the caller, who releases it with
/// ffs_DestroyDataProvider (so that it is deleted by the module that made it) before unloading.

extern "C" {

/// ffs_CreatePdbDataProvider makes a CPdbDataProvider with the arguments of its constructor. The
/// settings object is borrowed and must outlive the provider. Gives null when an argument is null or
/// the constructor throws.
FFS_EXPORT SearchPlugin::IDataProvider* ffs_CreatePdbDataProvider(
    const char* type, const FreeFormSearch::IVelaLibrariesSettings* settings, const char* databasePath,
    const char* libraryFile, const char* table, const char* schemeName);

/// ffs_CreateSymbolDataProviderCL makes a CSymbolDataProviderCL with the arguments of its
/// constructor; the settings object must outlive the provider. Null as above.
FFS_EXPORT SearchPlugin::IDataProvider* ffs_CreateSymbolDataProviderCL(
    const char* type, const FreeFormSearch::IVelaLibrariesSettings* settings, const char* libraryFile,
    const char* schemeName);

/// ffs_DestroyDataProvider deletes a provider that one of the functions above made; null is ignored.
FFS_EXPORT void ffs_DestroyDataProvider(SearchPlugin::IDataProvider* provider);

/// ffs_PurgeSymbolNamesCache frees the maps of the symbol names cache, as
/// SymbolNamesCache::PurgeCache() does; providers that hold a map keep it. The cache's table is never
/// freed at exit or unload, so a host that unloads the plug-in and goes on calls this first. Any
/// thread may call it.
FFS_EXPORT void ffs_PurgeSymbolNamesCache(void);

/// ffs_GetVersion gives the plug-in's version as "MAJOR.MINOR.PATCH", the version of the installed
/// package. The text is static: it lives as long as the plug-in stays loaded. Any thread may call it.
FFS_EXPORT const char* ffs_GetVersion(void);

}  // extern "C"

/// The types of the entry points, for dlsym.
/// FfsCreatePdbDataProviderFn is the type of ffs_CreatePdbDataProvider.
using FfsCreatePdbDataProviderFn =
    SearchPlugin::IDataProvider* (*)(const char*, const FreeFormSearch::IVelaLibrariesSettings*, const char*,
                                     const char*, const char*, const char*);
/// FfsCreateSymbolDataProviderCLFn is the type of ffs_CreateSymbolDataProviderCL.
using FfsCreateSymbolDataProviderCLFn =
    SearchPlugin::IDataProvider* (*)(const char*, const FreeFormSearch::IVelaLibrariesSettings*, const char*,
                                     const char*);
/// FfsDestroyDataProviderFn is the type of ffs_DestroyDataProvider.
using FfsDestroyDataProviderFn = void (*)(SearchPlugin::IDataProvider*);
/// FfsPurgeSymbolNamesCacheFn is the type of ffs_PurgeSymbolNamesCache.
using FfsPurgeSymbolNamesCacheFn = void (*)();
/// FfsGetVersionFn is the type of ffs_GetVersion.
using FfsGetVersionFn = const char* (*)();
