#include "tools/ffsearch/CentralLibrary.h"

#include "platform/pg/ServerLocation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/ffsearch/DatabaseCheck.h"
#include <ffsearch/config/DPConfiguration.h>
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/orrin/ICommonPropertyManager.h>
#include <ffsearch/host/sqlite/ReadOnlyDatabase.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>
#include <ffsearch/providers/symbols/CSymbolDataProviderCL.h>
#include <ffsearch/rules/PartitionNames.h>

namespace ffsearch {
namespace {

std::string ErrnoText(int error) {
    if (error == ENOENT) return "no such file";
    if (error == EACCES) return "permission denied";
    return std::strerror(error);
}

// CheckFile tells whether `path` is a regular file that this process can read, else gives the
// reason. The providers only see that a file did not open; the user needs to know why.
bool CheckFile(const std::string& path, std::string& reason) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        reason = ErrnoText(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    // Not blocking: should a FIFO take the file's place after the check, open() does not wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = ErrnoText(errno);
        return false;
    }
    ::close(fd);
    return true;
}

bool Identify(const std::string& path, CCentralLibrary::SFileIdentity& identity) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = static_cast<unsigned long long>(info.st_size);
    identity.seconds = info.st_mtim.tv_sec;
    identity.nanoseconds = info.st_mtim.tv_nsec;
    return true;
}

}  // namespace

bool CCentralLibrary::SFileIdentity::operator==(const SFileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size && seconds == other.seconds &&
           nanoseconds == other.nanoseconds;
}

std::string CCentralLibrary::NotOpened(const std::string& libraryFile, const std::string& cause) {
    // The platform has logged the server's cause, which the warnings show.
    if (ffsplatform::IsServerLocation(libraryFile))
        return "cannot open the central library at '" + libraryFile + "': it cannot be read from its server";
    // The file is looked at by itself only now that the server could not load it, to say why.
    std::string reason;
    if (CheckFile(libraryFile, reason)) reason = IsInUse(cause) ? cause : "not a central library";
    return "cannot open the central library '" + libraryFile + "': " + reason;
}

std::unique_ptr<CCentralLibrary> CCentralLibrary::OpenCurrent(const SOptions& options, std::string& error) {
    constexpr int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto library = std::make_unique<CCentralLibrary>(options);
        if (!library->Open(error)) return nullptr;
        if (library->IsCurrent()) return library;
    }
    error = "the central library '" + options.library + "' keeps changing while it is read";
    return nullptr;
}

bool CCentralLibrary::IsCurrent() const {
    // A server gives each reader one snapshot by itself; a URI has no file to compare.
    if (ffsplatform::IsServerUri(m_options.library)) return true;
    SFileIdentity now;
    return m_identified && Identify(m_options.library, now) && now == m_identity;
}

CCentralLibrary::CCentralLibrary(const SOptions& options)
    : m_options(options),
      // Taken before the server below reads the file.
      m_identified(Identify(options.library, m_identity)),
      m_server(nullptr),
      m_loaded(LoadLibraryServer(m_server, options.library, m_cause)),
      m_settings(options.configurationFile, options.columnNames),
      m_propertyService(m_server),
      m_registration(ICommonPropertyManager::InterfaceName, &m_propertyService) {}

CCentralLibrary::~CCentralLibrary() {
    // Data sources hold configurations made by the providers' creators; they go first.
    m_dataSources.clear();
    m_symbols.reset();
    m_parts.reset();
    // The connections that the warnings left for the providers' searches and no search took.
    ffsplatform::CloseParkedDatabases();
}

bool CCentralLibrary::Open(std::string& error) {
    // Every file is checked before a provider exists, so that a wrong file gives one clear message
    // and no warnings of providers that were made in vain.
    std::string reason;
    const std::string notALibrary = "cannot open the central library '" + m_options.library + "': ";
    // The scheme is resolved as the providers resolve it: they cannot tell an unknown scheme from
    // one without partitions.
    if (m_loaded) m_catalog = GetLibraryCatalog(m_server);
    if (m_catalog == nullptr) {
        error = NotOpened(m_options.library, m_cause);
        return false;
    }
    m_scheme = FreeFormSearch::Utils::FindSearchScheme(*m_catalog, m_options.scheme);
    if (m_scheme == nullptr) {
        error = "the central library '" + m_options.library + "' has no search scheme '" + m_options.scheme +
                "' (see: ffsearch list --schemes)";
        return false;
    }
    // A search database that was asked for must exist; the default one may be missing (the parts
    // provider then warns and leaves the symbol names as they are).
    if (!m_options.searchDatabase.empty() && !ffsplatform::IsServerLocation(m_options.searchDatabase) &&
        !CheckFile(m_options.searchDatabase, reason)) {
        error = "cannot open the search database '" + m_options.searchDatabase + "': " + reason;
        return false;
    }
    // A file that opens but is not a configuration gets the built-in defaults, as the library gives
    // them; the warnings say so.
    if (!m_options.configurationFile.empty() && !CheckFile(m_options.configurationFile, reason)) {
        error = "cannot use the configuration file '" + m_options.configurationFile + "': " + reason;
        return false;
    }

    m_parts = NewProvider(kPartsType);
    // The parts provider tells whether the library opened; the symbol provider does not.
    if (!m_parts) {
        error = notALibrary + "not a central library";
        return false;
    }
    m_symbols = NewProvider(kSymbolsType);
    AddDataSources(m_parts);
    AddDataSources(m_symbols);
    return true;
}

boost::shared_ptr<SearchPlugin::IDataProvider> CCentralLibrary::NewProvider(const std::string& type) const {
    if (type == kSymbolsType)
        return boost::shared_ptr<SearchPlugin::IDataProvider>(new FreeFormSearch::CSymbolDataProviderCL(
            kSymbolsType, m_settings, m_options.library, m_options.scheme, m_options.libraryFolder));
    boost::shared_ptr<SearchPlugin::IDataProvider> parts(
        new FreeFormSearch::CPdbDataProvider(kPartsType, m_settings, SearchDatabasePath(m_options),
                                             m_options.library, m_options.table, m_options.scheme));
    if (!parts->initialize()) parts.reset();
    return parts;
}

boost::shared_ptr<SearchPlugin::IDataProvider> CCentralLibrary::MakeProvider(const std::string& type) const {
    auto provider = NewProvider(type);
    if (!provider)
        throw std::runtime_error("cannot open the central library '" + m_options.library + "' again");
    // As for the library's own providers: the data sources are listed before one is searched.
    static_cast<void>(provider->GetDSNames());
    return provider;
}

void CCentralLibrary::AddDataSources(const boost::shared_ptr<SearchPlugin::IDataProvider>& provider) {
    const auto creator = FreeFormSearch::DPConfiguration::ExtractConfigCreator(provider);
    const std::string type = provider->GetType();
    for (const std::string& name : provider->GetDSNames()) {
        m_dataSources.push_back(std::make_unique<CHostDataSource>(provider, type, name, creator, m_settings));
    }
}

std::vector<CHostDataSource*> CCentralLibrary::Find(const std::string& selector) const {
    std::vector<CHostDataSource*> found;
    for (const std::size_t at : FindDataSources(Names(), selector)) found.push_back(m_dataSources[at].get());
    return found;
}

std::vector<SDataSourceName> CCentralLibrary::Names() const {
    std::vector<SDataSourceName> names;
    for (const auto& dataSource : m_dataSources) names.push_back({dataSource->GetTypeName(), dataSource->GetName()});
    return names;
}

}  // namespace ffsearch
