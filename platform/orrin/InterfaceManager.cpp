/*
 * Keeps one process-wide map from exact names to factories, with a mutex taken around each lookup
 * and change. The map holds plain pointers, so a factory must outlive its registration.
 * ScopedFactoryRegistration ties a name to an object's lifetime.
 */
#include <ffsearch/host/orrin/InterfaceManager.h>

namespace Orrin {

InterfaceManager::InterfaceManager() = default;
InterfaceManager::~InterfaceManager() = default;

InterfaceManager& InterfaceManager::instance() {
    static InterfaceManager s_instance;
    return s_instance;
}

InterfaceFactory* InterfaceManager::getFactory(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_access);
    const auto it = m_factories.find(name);
    return it == m_factories.end() ? nullptr : it->second;
}

bool InterfaceManager::registerFactory(const std::string& name, InterfaceFactory* factory) {
    if (name.empty() || factory == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_access);
    // emplace leaves an existing entry alone, so a taken name gives false.
    return m_factories.emplace(name, factory).second;
}

bool InterfaceManager::removeFactory(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_access);
    return m_factories.erase(name) != 0;
}

ScopedFactoryRegistration::ScopedFactoryRegistration(const std::string& name, InterfaceFactory* factory)
    : m_name(name), m_registered(InterfaceManager::instance().registerFactory(name, factory)) {}

ScopedFactoryRegistration::~ScopedFactoryRegistration() {
    // After a refused registration the name belongs to another factory and must stay.
    if (m_registered) InterfaceManager::instance().removeFactory(m_name);
}

}  // namespace Orrin
