#include "tools/ffsearch/DataSourceChoice.h"

#include <fnmatch.h>

#include <set>

#include "tools/ffsearch/TextMatcher.h"
#include <ffsearch/host/CaseInsensitive.h>

namespace ffsearch {
namespace {

// NameMatches tells whether a data source's `name` is the one `pattern` names: equal ignoring
// letter case, or matching it as a shell glob (* ? [...]) ignoring letter case.
bool NameMatches(const std::string& pattern, const std::string& name) {
    if (SearchPlugin::EqualsNoCase(pattern, name)) return true;
    return pattern.find_first_of("*?[") != std::string::npos &&
           ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace

std::vector<std::size_t> FindDataSources(const std::vector<SDataSourceName>& dataSources,
                                         const std::string& selector) {
    std::string type;
    std::string name = selector;
    const auto colon = selector.find(':');
    if (colon != std::string::npos) {
        const std::string prefix = selector.substr(0, colon);
        // Only a known type makes a prefix; otherwise the colon belongs to the name.
        for (const SDataSourceName& dataSource : dataSources) {
            if (SearchPlugin::EqualsNoCase(prefix, dataSource.type)) {
                type = prefix;
                name = selector.substr(colon + 1);
                break;
            }
        }
    }
    const auto ofType = [&](const SDataSourceName& dataSource) {
        return type.empty() || SearchPlugin::EqualsNoCase(type, dataSource.type);
    };
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < dataSources.size(); ++i)
        if (ofType(dataSources[i]) && NameMatches(name, dataSources[i].name)) found.push_back(i);
    // A name may itself begin with a type and a colon ("Parts:Old" of the symbols); it is found by
    // the name that the list shows when the type prefix finds nothing.
    if (found.empty() && !type.empty()) {
        for (std::size_t i = 0; i < dataSources.size(); ++i)
            if (SearchPlugin::EqualsNoCase(selector, dataSources[i].name)) found.push_back(i);
    }
    // Failing that, names compare as search terms do, folded in every script ("übungen" names
    // "Übungen").
    if (found.empty()) {
        const std::string folded = FoldText(name);
        for (std::size_t i = 0; i < dataSources.size(); ++i)
            if (ofType(dataSources[i]) && FoldText(dataSources[i].name) == folded) found.push_back(i);
    }
    return found;
}

bool ChooseDataSources(const std::vector<SDataSourceName>& dataSources,
                       const std::vector<std::string>& selectors, const std::string& type,
                       std::vector<std::size_t>& chosen, std::string& unknown) {
    chosen.clear();
    std::set<std::size_t> named;
    for (const std::string& selector : selectors) {
        const std::vector<std::size_t> found = FindDataSources(dataSources, selector);
        if (found.empty()) {
            unknown = selector;
            return false;
        }
        named.insert(found.begin(), found.end());
    }
    for (std::size_t i = 0; i < dataSources.size(); ++i)
        if ((selectors.empty() || named.count(i) != 0) &&
            (type.empty() || SearchPlugin::EqualsNoCase(dataSources[i].type, type)))
            chosen.push_back(i);
    return true;
}

}  // namespace ffsearch
