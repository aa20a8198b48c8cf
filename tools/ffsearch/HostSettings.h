#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include <ffsearch/config/IVelaLibrariesSettings.h>

class CLibServer;

namespace ffsearch {

// CHostSettings is the reference host's library settings object, made from the command line.
// - GetPropertyColumnName maps through the --map pairs, else gives the property name itself.
// - GetSettingsColumns is empty: the host keeps no column settings of its own.
// - GetConfigurationFilePath is the --config file (empty: none).
// - GetDataSourcePropertyNames gives, for a data source of the parts category, the names of the
//   properties that its parts database holds for any part; for other kinds nothing. The names are
//   read once per data source through the library database interfaces and kept.
// Owns a library server of its own, opened on first need. Must outlive every provider and creator
// made with it. Not thread-safe: the host uses it from one thread.
class CHostSettings final : public FreeFormSearch::IVelaLibrariesSettings {
public:
    CHostSettings(std::string libraryFile, std::string configurationFile,
                  std::map<std::string, std::string> columnNames);
    ~CHostSettings() override;
    CHostSettings(const CHostSettings&) = delete;
    CHostSettings& operator=(const CHostSettings&) = delete;

    std::string GetPropertyColumnName(const std::string& property) const override;
    std::set<std::string> GetSettingsColumns() const override;
    std::string GetConfigurationFilePath() const override;
    std::set<std::string> GetDataSourcePropertyNames(const std::string& type,
                                                     const std::string& name) const override;

private:
    std::set<std::string> ReadPartsPropertyNames(const std::string& partition) const;

    std::string m_libraryFile;
    std::string m_configurationFile;
    std::map<std::string, std::string> m_columnNames;
    mutable std::unique_ptr<CLibServer> m_server;                          // opened on first need
    mutable std::map<std::string, std::set<std::string>> m_propertyNames;  // by partition
};

}  // namespace ffsearch
