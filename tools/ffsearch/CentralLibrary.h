#pragma once

#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "tools/ffsearch/DataSourceChoice.h"
#include "tools/ffsearch/HostDataSource.h"
#include "tools/ffsearch/HostSettings.h"
#include "tools/ffsearch/Options.h"
#include <ffsearch/host/IDataProvider.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/LibraryCatalog.h>
#include <ffsearch/host/orrin/InterfaceManager.h>
#include <ffsearch/host/orrin/LibraryPropertyService.h>

namespace ffsearch {

// CCentralLibrary is what the reference host holds for one central library: the settings, the
// library's property service registered with the interface manager, the parts and the symbol
// provider, and one data source object per data source of either provider (parts first, each
// provider's in its own order). Owns all of them and releases them in the reverse order. Only one
// object may exist at a time, since the property service is registered process-wide. One thread,
// but for MakeProvider.
class CCentralLibrary final {
public:
    // SFileIdentity tells one version of a file from another: a replaced file (renamed over, or
    // written again) differs in device, inode, size or modification time.
    struct SFileIdentity {
        unsigned long long device = 0, inode = 0, size = 0;
        long long seconds = 0, nanoseconds = 0;
        bool operator==(const SFileIdentity& other) const;
    };

    static constexpr const char* kPartsType = "Parts";
    static constexpr const char* kSymbolsType = "Symbols";

    explicit CCentralLibrary(const SOptions& options);
    ~CCentralLibrary();
    CCentralLibrary(const CCentralLibrary&) = delete;
    CCentralLibrary& operator=(const CCentralLibrary&) = delete;

    // Open makes the providers and the data source objects. Gives false with the reason in `error`
    // when the library file does not open as a central library or lacks the search scheme, or when
    // a search database or configuration file that the options name cannot be read (a
    // configuration file that reads but is not one gets the built-in defaults).
    bool Open(std::string& error);

    // OpenCurrent makes and opens a library object whose parts all read one version of the library
    // file: when the file was replaced while the object was made, it is made again (a few times at
    // most, then the failure says the library keeps changing). Null with the reason in `error` when
    // it cannot be opened.
    static std::unique_ptr<CCentralLibrary> OpenCurrent(const SOptions& options, std::string& error);

    // NotOpened gives the message for a library file that did not load on a server, with its reason:
    // the file's own state, the `cause` that the platform's opening gave, else that it is no
    // central library. A library on a server is said to be unreadable there.
    static std::string NotOpened(const std::string& libraryFile, const std::string& cause);

    // IsCurrent tells whether the library file is still the version that this object was made from.
    bool IsCurrent() const;

    const std::vector<std::unique_ptr<CHostDataSource>>& DataSources() const { return m_dataSources; }

    // Catalog gives the schemes and partitions of the library as the host read them, once, when Open
    // checked the library; Scheme the search scheme of the options in it. Valid after a successful Open.
    const ILibraryCatalog& Catalog() const { return *m_catalog; }
    const SLibraryScheme* Scheme() const { return m_scheme; }
    // MakeProvider makes another provider of `type` (kPartsType or kSymbolsType) over this library
    // with the same settings, for a thread that searches on its own; after Open, from any thread.
    // Throws std::runtime_error when the library no longer opens.
    boost::shared_ptr<SearchPlugin::IDataProvider> MakeProvider(const std::string& type) const;

    // Find gives the data sources that `selector` names, as FindDataSources finds them.
    std::vector<CHostDataSource*> Find(const std::string& selector) const;
    // Names gives the type and name of each data source, in the order of DataSources.
    std::vector<SDataSourceName> Names() const;

private:
    // NewProvider makes a provider of `type`; null when a parts provider cannot open the library.
    boost::shared_ptr<SearchPlugin::IDataProvider> NewProvider(const std::string& type) const;
    void AddDataSources(const boost::shared_ptr<SearchPlugin::IDataProvider>& provider);

    SOptions m_options;
    SFileIdentity m_identity;  // of the library file before any part of this object read it
    bool m_identified;
    // The host's own open of the library: its catalog and property rules are read through it.
    CLibServer m_server;
    std::string m_cause;  // why SQLite could not read the library file at all, when it could not
    bool m_loaded;
    std::shared_ptr<const ILibraryCatalog> m_catalog;
    const SLibraryScheme* m_scheme = nullptr;
    CHostSettings m_settings;
    Orrin::LibraryPropertyService m_propertyService;
    Orrin::ScopedFactoryRegistration m_registration;
    boost::shared_ptr<SearchPlugin::IDataProvider> m_parts;
    boost::shared_ptr<SearchPlugin::IDataProvider> m_symbols;
    std::vector<std::unique_ptr<CHostDataSource>> m_dataSources;
};

}  // namespace ffsearch
