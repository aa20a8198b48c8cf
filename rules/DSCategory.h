#pragma once

#include <map>
#include <string>

#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

/// DSCategory classifies the host's data source type names ("Parts", "PL Symbols", ...) into
/// categories. The table is filled once, by the first lookup, and only read afterwards, so any number
/// of threads may look up at once (the first callers wait for the filling). No object of the class
/// exists but the one that GetDSCategory makes for itself.
class FFS_EXPORT DSCategory {
public:
    /// ECategory is the category of a data source type name.
    enum ECategory {
        eParts = 0,
        eSymbols = 1,
        eLocalSymbols = 2,
        eParametricData = 3,
        eDesign = 4,
        eManagedBlocks = 5,
        eReuseBlocks = 6,
        eLibraryParametricData = 7,
        eSupplyChain = 8,
        ePartSuppliers = 9,
        eNoCategory = 10
    };

    /// GetDSCategory gives the category of the type name `name`, compared exactly (letter case and
    /// spaces count), or eNoCategory for a name the table does not hold.
    static ECategory GetDSCategory(const std::string& name);

private:
    DSCategory();
    DSCategory(const DSCategory&);
    ~DSCategory();

    static std::map<std::string, ECategory, std::less<std::string>> s_categories;
};

}  // namespace FreeFormSearch
