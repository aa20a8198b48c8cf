#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "tools/ffsearch/HostSettings.h"
#include <ffsearch/config/DSConfiguration.h>
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/IDataProvider.h>
#include <ffsearch/host/IDataSource.h>

namespace ffsearch {

// CHostDataSource is the reference host's data source object: one data source of one provider,
// with its configuration (through DSConfiguration and the provider's configuration creator). The
// properties it reports are the columns that its searches found, which the settings keep. Shares
// the provider; borrows the settings, which must outlive it. Not thread-safe.
class CHostDataSource final : public SearchPlugin::IDataSource, public FreeFormSearch::DSConfiguration {
public:
    // `type` is the provider's type name, `name` the data source's name as the provider lists it.
    CHostDataSource(boost::shared_ptr<SearchPlugin::IDataProvider> provider, std::string type,
                    std::string name,
                    boost::shared_ptr<FreeFormSearch::IDataSourceConfigurationCreator> creator,
                    CHostSettings& settings);

    const char* GetTypeName() const override { return m_type.c_str(); }
    const std::string& GetName() const override { return m_name; }
    SearchPlugin::CNameSet GetPropertyNames(bool all) const override;

    // AddPropertyNames adds names to those reported (through the settings); the next
    // InitConfiguration sees them.
    void AddPropertyNames(const SearchPlugin::CNameSet& names);

    // Label gives "type:name", the name under which the host shows the data source.
    std::string Label() const { return m_type + ":" + m_name; }
    SearchPlugin::IDataProvider& Provider() const { return *m_provider; }

private:
    boost::shared_ptr<SearchPlugin::IDataProvider> m_provider;
    std::string m_type;
    std::string m_name;
    CHostSettings* m_settings;
};

}  // namespace ffsearch
