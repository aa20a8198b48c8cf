#include <locale>

#include <ffsearch/host/libdb/LibraryFormat.h>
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
    const size_t kExtension = std::char_traits<char>::length(LibraryFormat::kPartsDatabaseExtension);
    if (name.size() < kExtension) return;
    if (CString(name.substr(name.size() - kExtension))
            .CompareNoCase(LibraryFormat::kPartsDatabaseExtension) == 0)
        name.erase(name.size() - kExtension);
}

const SLibraryScheme* FindSearchScheme(const ILibraryCatalog& catalog, const std::string& schemeName) {
    std::string name = schemeName;
    if (AsksForDefault(schemeName)) {
        const SLibraryScheme* marked = LibraryCatalog::DefaultScheme(catalog);
        // The name crosses the library interface as a C string, which ends at a NUL.
        name = marked != nullptr ? CString(marked->name).Str() : std::string();
        if (name.empty()) name = kDefaultScheme;
    }
    return LibraryCatalog::FindScheme(catalog, name);
}

std::vector<SDataSourcePartition> DataSourcePartitions(const ILibraryCatalog& catalog,
                                                       const SLibraryScheme* scheme, std::int32_t kind) {
    std::vector<SDataSourcePartition> found;
    if (scheme == nullptr) return found;
    const bool parts = kind == LibraryFormat::kPartsPartition;
    for (const SLibraryPartition* partition : LibraryCatalog::Listed(catalog, *scheme, kind)) {
        SDataSourcePartition entry{CString(partition->listedName).Str(), std::string(), partition};
        if (parts)
            FixPDBPartitionName(entry.name);
        else
            FixPartitionName(entry.name);
        if (entry.name == LibraryFormat::kSystemPartition)
            continue;  // exact: other letter cases are ordinary
        if (parts) {
            const SLibraryPartition* named = LibraryCatalog::FindPartsPartition(catalog, entry.name);
            if (named != nullptr) entry.file = named->file;
        }
        found.push_back(std::move(entry));
    }
    return found;
}

}  // namespace Utils
}  // namespace FreeFormSearch
