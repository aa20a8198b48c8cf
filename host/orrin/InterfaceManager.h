#pragma once

#include <map>
#include <mutex>
#include <string>

#include <ffsearch/host/PlatformApi.h>
#include <ffsearch/host/orrin/InterfaceFactory.h>

/// Orrin holds the environment's interface manager, its factories and services, and the XML node
/// helper.
namespace Orrin {

/// InterfaceManager is the process-wide registry of interface factories, one per interface name
/// (names compare exactly). It borrows the factories: whoever registers a factory keeps it alive
/// until it has removed it and no caller still uses a pointer that getFactory gave. All operations
/// are thread-safe.
class FFS_PLATFORM_API InterfaceManager final {
public:
    /// instance gives the one registry of the process.
    static InterfaceManager& instance();

    /// getFactory gives the factory registered under `name`, or null when there is none.
    InterfaceFactory* getFactory(const std::string& name);
    /// registerFactory registers `factory` under `name`. Gives false, and changes nothing, for an
    /// empty name, a null factory, or a name under which a factory is registered already.
    bool registerFactory(const std::string& name, InterfaceFactory* factory);
    /// removeFactory removes the factory registered under `name`; false when there was none.
    bool removeFactory(const std::string& name);

    InterfaceManager(const InterfaceManager&) = delete;
    InterfaceManager& operator=(const InterfaceManager&) = delete;

private:
    InterfaceManager();
    ~InterfaceManager();

    std::mutex m_access;
    std::map<std::string, InterfaceFactory*> m_factories;
};

/// ScopedFactoryRegistration registers a borrowed factory for its own lifetime: it registers on
/// construction and, if that succeeded, removes the name again on destruction.
class FFS_PLATFORM_API ScopedFactoryRegistration final {
public:
    /// Registers `factory` (borrowed) under `name`; see Registered.
    ScopedFactoryRegistration(const std::string& name, InterfaceFactory* factory);
    ~ScopedFactoryRegistration();
    ScopedFactoryRegistration(const ScopedFactoryRegistration&) = delete;
    ScopedFactoryRegistration& operator=(const ScopedFactoryRegistration&) = delete;

    /// Registered tells whether the construction registered the factory.
    bool Registered() const { return m_registered; }

private:
    std::string m_name;
    bool m_registered;
};

}  // namespace Orrin
