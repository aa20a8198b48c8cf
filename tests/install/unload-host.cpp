// A host that links nothing of ffsearch, built with --as-needed: it opens the plug-in, which brings
// the platform layer it needs (its NEEDED entry, found beside it), checks the plug-in's version
// against the headers', lists the demo library's symbol data sources and closes the plug-in again.
// After dlclose the plug-in is gone; the platform layer stays, since it hooks SQLite for the process.
//
//     unload-host PLUGIN LIBRARY
#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include <ffsearch/host/Version.h>
#include <ffsearch/module/ModuleStartup.h>

#include "PlainSettings.h"

namespace {

// Mapped gives the number of this process's mappings of files whose name holds `name`.
int Mapped(const char* name) {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos) ++count;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    void* plugin = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        std::cerr << ::dlerror() << "\n";
        return 1;
    }
    const auto version = reinterpret_cast<FfsGetVersionFn>(::dlsym(plugin, "ffs_GetVersion"));
    const auto create =
        reinterpret_cast<FfsCreateSymbolDataProviderCLFn>(::dlsym(plugin, "ffs_CreateSymbolDataProviderCL"));
    const auto destroy =
        reinterpret_cast<FfsDestroyDataProviderFn>(::dlsym(plugin, "ffs_DestroyDataProvider"));
    if (!version || !create || !destroy || std::strcmp(version(), FFSEARCH_VERSION_STRING) != 0) return 1;
    {
        const PlainSettings settings;
        SearchPlugin::IDataProvider* symbols = create("Symbols", &settings, argv[2], "(Default)");
        if (symbols == nullptr) return 1;
        std::cout << "symbol data sources: " << symbols->GetDSNames().size() << "\n";
        destroy(symbols);
    }
    std::cout << "loaded: plug-in " << (Mapped("libffsearch.so") > 0) << ", platform "
              << (Mapped("libffsearch_platform.so") > 0) << "\n";
    ::dlclose(plugin);
    std::cout << "after dlclose: plug-in " << (Mapped("libffsearch.so") > 0) << ", platform "
              << (Mapped("libffsearch_platform.so") > 0) << "\n";
    return 0;
}
