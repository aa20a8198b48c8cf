#include <utility>

#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/providers/parts/JoinMultiValue.h>
#include <ffsearch/providers/parts/PartSearch.h>

namespace FreeFormSearch {

std::unique_ptr<PartSearch> PartSearch::Start(const Setting& setting, const std::string& path) {
    std::unique_ptr<CPartsDBPI> partsDB(new CPartsDBPI());
    if (partsDB->Init(path.c_str(), nullptr, 1, 1) == 0) return nullptr;
    std::unique_ptr<PartSearch> search(new PartSearch(setting, std::move(partsDB)));
    search->m_partsDB->GetAllPartNumbers(search->m_partNumbers.Renew(search->m_cells));
    if (search->m_partNumbers.Get().IsEmpty()) return nullptr;
    search->m_libPart.reset(new CLibPart(&setting.server, nullptr));
    return search;
}

PartSearch::~PartSearch() {
    m_partsDB.reset();
    m_libPart.reset();
}

PartSearch::Column PartSearch::LookUpStepColumn(std::size_t step, const char* name) {
    return m_stepColumns[step] = GetColumn(name);
}

PartSearch::Column PartSearch::PropertyColumn(const std::string& name) {
    const auto found = m_propertyColumns.find(name);
    if (found != m_propertyColumns.end()) return found->second;
    return m_propertyColumns.emplace(name, GetColumn(name)).first->second;
}

PartSearch::Column PartSearch::GetColumn(const std::string& name) {
    SearchPlugin::CColumn column(name, 1);
    auto it = m_columns.find(column);
    if (it != m_columns.end()) return it;
    it = m_columns.insert(std::move(column)).first;
    if (m_observer != nullptr) m_observer->OnColumnAdded();
    return it;
}

void PartSearch::AppendCompletedSymbol(std::string& text, const std::string& symbol) {
    auto known = m_completedSymbols.find(symbol);
    if (known == m_completedSymbols.end()) {
        std::string tagged;
        for (const std::string& name : m_symbolNames.GetSymbols(symbol)) AppendTagged(tagged, name);
        // Parts share few symbols; should a search meet many, the answers kept start over.
        constexpr size_t kMostCompletedSymbols = 8192;
        if (m_completedSymbols.size() == kMostCompletedSymbols) m_completedSymbols.clear();
        known = m_completedSymbols.emplace(symbol, std::move(tagged)).first;
    }
    text += known->second;
}

}  // namespace FreeFormSearch
