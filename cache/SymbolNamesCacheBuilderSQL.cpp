#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/PerfCounter.h>
#include <ffsearch/host/search/Log.h>

namespace FreeFormSearch {
namespace {

// Gives the entry of `key` in `map`, inserting one with an empty value when there is none. Keys that
// arrive in ascending order are appended at the end without a search.
template <typename Map>
typename Map::iterator FindOrInsert(Map& map, std::string&& key) {
    const auto less = map.key_comp();
    auto position = map.end();
    if (!map.empty() && !less(std::prev(position)->first, key)) {
        position = map.lower_bound(key);
        if (!less(key, position->first)) return position;
    }
    return map.emplace_hint(position, std::move(key), typename Map::mapped_type());
}

// Stores the rows of `query` in `map`. Consecutive rows of one partition and symbol, the usual order
// of such a table, reuse the entries found for the row before.
void StoreRows(CppSQLite3Query& query, SymbolNamesMap& map) {
    SymbolNamesMap::iterator partition = map.end();
    SymbolsOfPartition::iterator symbol;
    bool haveSymbol = false;
    for (; !query.eof(); query.nextRow()) {
        if (query.fieldIsNull(0)) continue;
        std::string partitionName(query.fieldValue(0));
        std::string symbolName(query.fieldValue(1));
        std::string extension(query.fieldValue(2));
        if (partition == map.end() || !SearchPlugin::EqualsNoCase(partition->first, partitionName)) {
            partition = FindOrInsert(map, std::move(partitionName));
            haveSymbol = false;
        }
        if (!haveSymbol || !SearchPlugin::EqualsNoCase(symbol->first, symbolName)) {
            symbol = FindOrInsert(partition->second, std::move(symbolName));
            haveSymbol = true;
        }
        symbol->second.insert(std::move(extension));
    }
}

}  // namespace

SymbolNamesCacheBuilderSQL::SymbolNamesCacheBuilderSQL(const std::string& databasePath,
                                                       const std::string& table)
    : m_table(table), m_databasePath(databasePath) {}

SymbolNamesCacheBuilderSQL::~SymbolNamesCacheBuilderSQL() = default;

bool SymbolNamesCacheBuilderSQL::Build(std::shared_ptr<SymbolNamesMap> map) const {
    SearchPlugin::PerfCounter counter("SymbolNamesCacheBuilderSQL", "Build");
    if (!map) throw std::invalid_argument("SymbolNamesCacheBuilderSQL::Build needs a map");
    const boost::shared_ptr<CppSQLite3DB> db = InitDB(m_databasePath, false);
    std::ostringstream statement;
    statement << "SELECT "
              << "Partition"
              << ", "
              << "Symbol"
              << ", "
              << "Extension"
              << " FROM " << DecorateTable(m_table);
    try {
        if (!db) throw CppSQLite3Exception(0, "no database object");
        CppSQLite3Query query = db->execQuery(statement.str().c_str());
        StoreRows(query, *map);
    } catch (const CppSQLite3Exception& error) {
        // The rows stored before the error stay: a partial list beats none.
        tools::doLog(std::string("SymbolNamesCacheBuilderSQL::Build ") + error.errorMessage(),
                     tools::eLogError);
    }
    return true;
}

}  // namespace FreeFormSearch
