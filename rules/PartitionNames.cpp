#include <locale>

#include <ffsearch/host/mfc/CString.h>
#include <ffsearch/rules/PartitionNames.h>

namespace FreeFormSearch {
namespace Utils {
namespace {

const char kDefaultScheme[] = "(Default)";

// AsksForDefault tells whether `schemeName` is empty or "(Default)" in any letter case, with
// letter case folded by the global locale.
bool AsksForDefault(const std::string& schemeName) {
    if (schemeName.empty()) return true;
    const std::string placeholder = kDefaultScheme;
    if (schemeName.size() != placeholder.size()) return false;
    const std::locale locale;
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    for (size_t i = 0; i < placeholder.size(); ++i)
        if (ctype.toupper(schemeName[i]) != ctype.toupper(placeholder[i])) return false;
    return true;
}

}  // namespace

std::string CheckSearchSchemeName(CLibSchemePartition& partition, const std::string& schemeName) {
    if (!AsksForDefault(schemeName)) return schemeName;
    CString defaultName;
    partition.GetDefaultSearchSchemeName(&defaultName);  // an error leaves the name empty
    const std::string name = defaultName.GetString();
    return name.empty() ? std::string(kDefaultScheme) : name;
}

void FixPartitionName(std::string& name) {
    const size_t separator = name.find_last_of("\\/");
    if (separator == std::string::npos) return;
    name.erase(0, separator + 1);
}

void FixPDBPartitionName(std::string& name) {
    FixPartitionName(name);
    const size_t kExtension = 4;
    if (name.size() < kExtension) return;
    if (CString(name.substr(name.size() - kExtension)).CompareNoCase(".pdb") == 0)
        name.erase(name.size() - kExtension);
}

}  // namespace Utils
}  // namespace FreeFormSearch
