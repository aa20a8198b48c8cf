#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <ffsearch/host/PlatformApi.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/orrin/InterfaceFactory.h>

namespace Orrin {

/// LibraryPropertyService is a property service that a host registers under
/// ICommonPropertyManager::InterfaceName. It reads the table
///   property_rules(name, storage_type, ignore_notation, transferred_from_pdb)
/// of a central library file once, at construction, and answers from that copy; names compare
/// without regard to ASCII letter case, the first row of a name wins. A missing file, a file without
/// the table, a corrupt one or one that ffsplatform::OpenReadOnlyDatabase refuses (not a regular
/// file, the table a view, ...) gives a service that knows no property. A storage code outside 0 to
/// 255 reads as 0; a non-zero flag reads as true.
/// CreateInterface gives ICommonPropertyManager instances, which the factory owns: instances left
/// unreleased are freed with the factory, and releasing a pointer the factory did not give (or gave
/// back already) does nothing. Thread-safe; each instance serves one thread at a time.
class FFS_PLATFORM_API LibraryPropertyService final : public InterfaceFactory {
public:
    /// Reads the property rules of the central library file `libraryFile`.
    explicit LibraryPropertyService(const std::string& libraryFile);
    /// Reads the property rules of the library open on `server` through the server's own open of it;
    /// a server with no library open gives a service that knows no property.
    explicit LibraryPropertyService(const CLibServer& server);
    ~LibraryPropertyService() override;
    LibraryPropertyService(const LibraryPropertyService&) = delete;
    LibraryPropertyService& operator=(const LibraryPropertyService&) = delete;

    IInterface* CreateInterface() override;
    void ReleaseInterface(IInterface* instance) override;

private:
    struct Table;
    class Manager;

    std::shared_ptr<const Table> m_table;
    std::mutex m_access;
    std::map<IInterface*, std::unique_ptr<Manager>> m_instances;
};

}  // namespace Orrin
