#pragma once

#include <libxml/tree.h>

#include <boost/shared_ptr.hpp>
#include <string>

#include <ffsearch/config/IDataSourceConfigurationCreator.h>
#include <ffsearch/config/IVelaLibrariesSettings.h>
#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

/// DataSourceConfigurationCreator makes data source configurations: the entries of the XML data
/// source configuration file that match the data source, applied from general to specific, or, when
/// they configure nothing, the defaults of the creator's kind (none in this base). Holds only a
/// pointer to the settings, which must outlive it. Create reads the file afresh on every call, with
/// CXmlHelper::LoadXML: a file that does not load (malformed, not a regular file, over
/// Orrin::kMaxXmlFileBytes, entity references expanding too far) counts as no file, and the reason
/// is logged.
class FFS_EXPORT DataSourceConfigurationCreator : public IDataSourceConfigurationCreator {
public:
    /// Makes a creator that reads the file and settings columns of `settings` (borrowed).
    explicit DataSourceConfigurationCreator(const IVelaLibrariesSettings& settings);
    /// Copies refer to the same settings.
    DataSourceConfigurationCreator(const DataSourceConfigurationCreator&) = default;
    /// Takes the settings of `other`.
    DataSourceConfigurationCreator(DataSourceConfigurationCreator&&) = default;

    boost::shared_ptr<IDataSourceConfiguration> Create(const std::string& type,
                                                       const std::string& name) const override;

protected:
    /// Read applies the property elements from `first` along its siblings; always true.
    virtual bool Read(IDataSourceConfiguration& configuration, xmlNode* const& first) const;
    /// GetDefaults fills an empty configuration with the defaults of the creator's kind.
    virtual void GetDefaults(IDataSourceConfiguration& configuration, const std::string& type,
                             const std::string& name) const;

    /// The settings given at construction; borrowed.
    const IVelaLibrariesSettings* m_settings;
};

/// PartsDataSourceConfigurationCreator: the 22 parts defaults, then every library property of the
/// data source that is transferred from the parts database, annotated.
class FFS_EXPORT PartsDataSourceConfigurationCreator final : public DataSourceConfigurationCreator {
public:
    using DataSourceConfigurationCreator::DataSourceConfigurationCreator;

protected:
    void GetDefaults(IDataSourceConfiguration& configuration, const std::string& type,
                     const std::string& name) const override;

private:
    void MakeUpColumns(IDataSourceConfiguration& configuration, const std::string& type,
                       const std::string& name) const;
};

/// DesignDataSourceConfigurationCreator: the 22 design defaults.
class FFS_EXPORT DesignDataSourceConfigurationCreator final : public DataSourceConfigurationCreator {
public:
    using DataSourceConfigurationCreator::DataSourceConfigurationCreator;

protected:
    void GetDefaults(IDataSourceConfiguration& configuration, const std::string& type,
                     const std::string& name) const override;
};

/// SymbolsDataSourceConfigurationCreator: "Partition" and "Symbol".
class FFS_EXPORT SymbolsDataSourceConfigurationCreator final : public DataSourceConfigurationCreator {
public:
    using DataSourceConfigurationCreator::DataSourceConfigurationCreator;

protected:
    void GetDefaults(IDataSourceConfiguration& configuration, const std::string& type,
                     const std::string& name) const override;
};

}  // namespace FreeFormSearch
