/*
 * Save passes the configuration itself, with type and name unchanged, to the saver and returns its
 * answer, adding no check.
 */
#include <ffsearch/config/IDataSourceConfiguration.h>
#include <ffsearch/config/IDataSourceConfigurationSaver.h>

namespace FreeFormSearch {

IDataSourceConfiguration::~IDataSourceConfiguration() = default;

bool IDataSourceConfiguration::Save(const IDataSourceConfigurationSaver& saver, const std::string& type,
                                    const std::string& name) {
    return saver.Write(*this, type, name);
}

}  // namespace FreeFormSearch
