// An example host that opens the ffsearch plug-in at run time. It links only the platform layer
// (ffsearch::platform or ffsearch-platform.pc), refuses a plug-in of an incompatible version, finds
// the plug-in's C entry points with dlsym, makes the parts and the symbol provider of a central
// library, searches every data source for a text and prints the matching rows, with lists and
// place information decoded.
//
//     dlopen-host LIBRARY SEARCH_DATABASE [TEXT]
//
// LIBRARY is the central library file (share/ffsearch/demo/Demo.clb of the installed prefix is a
// small one), SEARCH_DATABASE the search database that holds the table SymbolNames. Without TEXT
// every row is printed; with it, the rows of which some cell holds TEXT, ignoring letter case.
// The build gives the plug-in's file as DLOPEN_HOST_PLUGIN: the package's ffsearch_PLUGIN, or
// pkg-config's `plugin` variable.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <ffsearch/config/IVelaLibrariesSettings.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/host/IDataProvider.h>
#include <ffsearch/host/IDataProviderObserver.h>
#include <ffsearch/host/MultiValue.h>
#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/host/Version.h>
#include <ffsearch/module/ModuleStartup.h>

#ifndef DLOPEN_HOST_PLUGIN
#error "build with -DDLOPEN_HOST_PLUGIN='\"PLUGIN FILE\"' (ffsearch_PLUGIN of the CMake package)"
#endif

namespace {

// The host's library settings: every property is reported under its own name, there is no data
// source configuration file. The providers borrow this object, so it outlives them.
class Settings final : public FreeFormSearch::IVelaLibrariesSettings {
public:
    std::string GetPropertyColumnName(const std::string& property) const override { return property; }
    std::set<std::string> GetSettingsColumns() const override { return {}; }
    std::string GetConfigurationFilePath() const override { return {}; }
    std::set<std::string> GetDataSourcePropertyNames(const std::string&, const std::string&) const override {
        return {};
    }
};

// Told, on the searching thread, whenever a search adds a column to the searched data source.
class Observer final : public SearchPlugin::IDataProviderObserver {
public:
    void OnColumnAdded() override { ++added; }
    int added = 0;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// CellText gives a cell as a person reads it: a list as its values joined by ", ", the place
// information as its keywords and values.
std::string CellText(const SearchPlugin::CColumn& column, const std::string& cell) {
    if (column.first == SearchPlugin::PlaceInfo::PI_COLUMN_NAME) {
        SearchPlugin::PlaceInfo place;
        if (!SearchPlugin::PlaceInfo::Parse(cell, place)) return "(unreadable) " + cell;
        std::string text;
        for (const auto& entry : place.Entries())
            text += (text.empty() ? "" : "; ") + entry.first + "=" + entry.second;
        return text;
    }
    if (!cell.empty() && cell[0] == SearchPlugin::CDelimiters::kDelimiter) {
        std::string text;
        for (const std::string& value : SearchPlugin::CMultiValueParser::ToStringVector(cell))
            text += (text.empty() ? "" : ", ") + value;
        return text;
    }
    return cell;
}

// Search runs one search of every data source of `provider` and prints the rows that hold `text`.
// It gives the number of rows printed.
int Search(SearchPlugin::IDataProvider& provider, const std::string& text) {
    int printed = 0;
    for (const std::string& ds : provider.GetDSNames()) {
        // The columns known before the search; a search adds the columns it meets.
        const std::size_t before = provider.Columns(ds).size();
        Observer observer;
        std::vector<std::string> lines;
        int rows = 0;
        SearchPlugin::CRow row;
        for (bool more = provider.GetFirst(observer, ds); more; ++rows) {
            // A provider writes only the current item's cells: without clearing, a reused row
            // would keep cells of the previous item.
            row.clear();
            more = provider.GetNext(row);
            std::string block;
            bool matches = text.empty();
            // The row's keys point into the provider's column set; they stay valid while the
            // provider lives.
            for (const auto& cell : row) {
                const std::string shown = CellText(*cell.first, cell.second);
                if (!matches && Lower(shown).find(Lower(text)) != std::string::npos) matches = true;
                block += "  " + cell.first->first + ": " + shown + "\n";
            }
            if (matches) lines.push_back(block);
        }
        std::cout << provider.GetType() << ":" << ds << ": " << lines.size() << " of " << rows << " rows, "
                  << provider.Columns(ds).size() - before << " columns added (" << observer.added
                  << " reported)\n";
        for (std::size_t i = 0; i < lines.size(); ++i) std::cout << (i ? "\n" : "") << lines[i];
        printed += static_cast<int>(lines.size());
    }
    return printed;
}

// Compatible tells whether the plug-in's version text ("MAJOR.MINOR.PATCH") keeps the binary
// interface of the headers this host was built with.
bool Compatible(const char* version) {
    unsigned major = 0, minor = 0;
    return std::sscanf(version, "%u.%u", &major, &minor) == 2 && FFSEARCH_VERSION_COMPATIBLE(major, minor);
}

template <class Function>
Function Entry(void* plugin, const char* name) {
    void* symbol = ::dlsym(plugin, name);
    if (symbol == nullptr) std::cerr << "dlopen-host: the plug-in lacks " << name << "\n";
    return reinterpret_cast<Function>(symbol);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: dlopen-host LIBRARY SEARCH_DATABASE [TEXT]\n";
        return 2;
    }
    const std::string library = argv[1];
    const std::string searchDatabase = argv[2];
    const std::string text = argc == 4 ? argv[3] : "";

    void* plugin = ::dlopen(DLOPEN_HOST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        std::cerr << "dlopen-host: " << ::dlerror() << "\n";
        return 1;
    }
    const auto version = Entry<FfsGetVersionFn>(plugin, "ffs_GetVersion");
    const auto createParts = Entry<FfsCreatePdbDataProviderFn>(plugin, "ffs_CreatePdbDataProvider");
    const auto createSymbols =
        Entry<FfsCreateSymbolDataProviderCLFn>(plugin, "ffs_CreateSymbolDataProviderCL");
    const auto destroy = Entry<FfsDestroyDataProviderFn>(plugin, "ffs_DestroyDataProvider");
    if (!version || !createParts || !createSymbols || !destroy) {
        ::dlclose(plugin);
        return 1;
    }
    if (!Compatible(version())) {
        std::cerr << "dlopen-host: the plug-in's version " << version() << " does not keep the interface of "
                  << FFSEARCH_VERSION_STRING << "\n";
        ::dlclose(plugin);
        return 1;
    }
    std::cout << "ffsearch " << version() << "\n";

    int status = 0;
    {
        const Settings settings;
        // "SymbolNames" is the search database's table of symbol files; "(Default)" asks for the
        // library's default search scheme.
        SearchPlugin::IDataProvider* parts = createParts("Parts", &settings, searchDatabase.c_str(),
                                                         library.c_str(), "SymbolNames", "(Default)");
        SearchPlugin::IDataProvider* symbols =
            createSymbols("Symbols", &settings, library.c_str(), "(Default)");
        if (parts == nullptr || symbols == nullptr || !parts->initialize() || !symbols->initialize()) {
            std::cerr << "dlopen-host: cannot open the library " << library << "\n";
            status = 1;
        } else {
            const int found = Search(*parts, text) + Search(*symbols, text);
            std::cout << found << " rows found\n";
        }
        // Providers are deleted by the module that made them, and before it is unloaded.
        destroy(symbols);
        destroy(parts);
    }
    // The symbol names cache lives until the process ends unless it is purged.
    if (const auto purge = Entry<FfsPurgeSymbolNamesCacheFn>(plugin, "ffs_PurgeSymbolNamesCache")) purge();
    ::dlclose(plugin);
    return status;
}
