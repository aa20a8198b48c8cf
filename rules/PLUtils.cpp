#include <ffsearch/rules/PLUtils.h>

namespace FreeFormSearch {

std::set<std::string, std::less<std::string>> PLUtils::s_PLItemTypes;

PLUtils::PLUtils() {
    s_PLItemTypes.insert("PL Parametric Data");
    s_PLItemTypes.insert("PL Symbols");
    s_PLItemTypes.insert("PL Parts");
}

PLUtils::PLUtils(const PLUtils&) {}

PLUtils::~PLUtils() {}

bool PLUtils::IsPLItem(const std::string& name) {
    // The one-time initialisation of this local fills the table, once even under concurrent first calls.
    static const PLUtils s_filler;
    return s_PLItemTypes.count(name) != 0;
}

}  // namespace FreeFormSearch
