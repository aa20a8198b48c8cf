#include <cstring>
#include <map>
#include <set>
#include <string>

#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzSupport.h"
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/MultiValue.h>
#include <ffsearch/providers/symbols/CSymbolDataProvider.h>

namespace ffsfuzz {
namespace {

// CFuzzSymbolProvider hands the input to the provider's own parse path as the file of one symbol.
class CFuzzSymbolProvider final : public FreeFormSearch::CSymbolDataProvider {
public:
    CFuzzSymbolProvider(const FreeFormSearch::IVelaLibrariesSettings& settings, const std::uint8_t* data,
                        std::size_t size)
        : CSymbolDataProvider(settings), m_data(data), m_size(size) {
        m_dsName = "Fuzz";
        RegisterDataSource(m_dsName, "fuzz");
    }

    // Parse gives the cells of the symbol, by column name.
    std::map<std::string, std::string> Parse() {
        m_symbol.clear();
        ParseSymbol("fuzz", "symbol.1");
        std::map<std::string, std::string> cells;
        for (const auto& cell : m_symbol) cells[cell.first->first] = cell.second;
        return cells;
    }

protected:
    bool ReadSymbolFile(const std::string&, const std::string&, char*& buffer, long& size) override {
        buffer = new char[m_size + 1];
        if (m_size > 0) std::memcpy(buffer, m_data, m_size);
        buffer[m_size] = '\0';
        size = static_cast<long>(m_size);
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

}  // namespace

int FuzzSymbolFile(const std::uint8_t* data, std::size_t size) {
    const CFuzzSettings settings;
    CFuzzSymbolProvider provider(settings, data, size);
    const std::map<std::string, std::string> cells = provider.Parse();
    // Columns are named ignoring case: a property line may have named the symbol's column first.
    bool hasSymbol = false;
    for (const auto& cell : cells)
        hasSymbol = hasSymbol || (SearchPlugin::EqualsNoCase(cell.first, "Symbol") &&
                                  cell.second == SearchPlugin::CMultiValueTagger::Tag("Fuzz:symbol.1"));
    Require(hasSymbol, "a parsed symbol has no Symbol cell");
    Require(provider.Columns("Fuzz").size() >= cells.size(), "a cell has no column");
    // The same bytes parse the same way again.
    Require(provider.Parse() == cells, "a second parse gives other cells");
    return 0;
}

}  // namespace ffsfuzz
