#include <ffsearch/rules/DSCategory.h>

namespace FreeFormSearch {

std::map<std::string, DSCategory::ECategory, std::less<std::string>> DSCategory::s_categories;

DSCategory::DSCategory() {
    // Each "PL" type name shares the category of the name without the prefix.
    s_categories["Reuse Blocks"] = eReuseBlocks;
    s_categories["Corva Library Parametric Data"] = eLibraryParametricData;
    s_categories["Managed Blocks"] = eManagedBlocks;
    s_categories["Parametric Data"] = eParametricData;
    s_categories["PL Parametric Data"] = eParametricData;
    s_categories["Symbols"] = eSymbols;
    s_categories["PL Symbols"] = eSymbols;
    s_categories["Local Symbols"] = eLocalSymbols;
    s_categories["Parts"] = eParts;
    s_categories["PL Parts"] = eParts;
    s_categories["Design"] = eDesign;
    s_categories["Supply Chain"] = eSupplyChain;
    s_categories["Part Suppliers"] = ePartSuppliers;
}

DSCategory::DSCategory(const DSCategory&) {}

DSCategory::~DSCategory() {}

DSCategory::ECategory DSCategory::GetDSCategory(const std::string& name) {
    // The one-time initialisation of this local fills the table, once even under concurrent first calls.
    static const DSCategory s_filler;
    const auto it = s_categories.find(name);
    return it == s_categories.end() ? eNoCategory : it->second;
}

}  // namespace FreeFormSearch
