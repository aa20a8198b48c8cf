#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ffsearch {

// SDataSourceName is a data source as the configuration file keys it: its type and its name.
struct SDataSourceName {
    std::string type;
    std::string name;
};

// FindDataSources gives the positions in `dataSources` of those that `selector` names, in their
// order: "TYPE:NAME" one of that type, a bare name those of every type; names and types compare
// ignoring letter case, and a NAME with * ? or [...] is a shell glob ("Parts:*", "Res*"). When
// "TYPE:NAME" finds nothing, the whole selector is taken as a name; when that finds nothing
// either, names compare folded as search terms are (FoldText). Empty when none matches.
std::vector<std::size_t> FindDataSources(const std::vector<SDataSourceName>& dataSources,
                                         const std::string& selector);

// ChooseDataSources gives in `chosen` the positions in `dataSources` of those that a command looks
// at, in their order: those that any of `selectors` names (FindDataSources), every one when there
// is no selector, less those of another type than `type` (ignoring letter case) unless it is empty.
// Gives false with `unknown` set to the first selector that names no data source.
bool ChooseDataSources(const std::vector<SDataSourceName>& dataSources,
                       const std::vector<std::string>& selectors, const std::string& type,
                       std::vector<std::size_t>& chosen, std::string& unknown);

}  // namespace ffsearch
