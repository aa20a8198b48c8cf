// A tiny host built against the installed ffsearch package: it makes both providers of a central
// library, counts the rows of every data source and asks the parts creator for a configuration.
#include <boost/shared_ptr.hpp>
#include <iostream>
#include <set>
#include <string>

#include <ffsearch/config/DPConfiguration.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>
#include <ffsearch/providers/symbols/CSymbolDataProviderCL.h>

#include "PlainSettings.h"

namespace {

class Observer final : public SearchPlugin::IDataProviderObserver {
public:
    void OnColumnAdded() override {}
};

void CountRows(SearchPlugin::IDataProvider& provider) {
    Observer observer;
    for (const std::string& name : provider.GetDSNames()) {
        int rows = 0;
        // GetFirst tells whether there is a first row; GetNext fills `row` and tells whether
        // another one follows it. The count goes up after each GetNext, even the one that returns
        // false: with 3 rows GetFirst gives true, GetNext gives true, true, false, and `rows` ends
        // at 3. An empty source skips the loop and prints 0.
        for (bool more = provider.GetFirst(observer, name); more; ++rows) {
            SearchPlugin::CRow row;
            more = provider.GetNext(row);
        }
        std::cout << provider.GetType() << ":" << name << " " << rows << " rows\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: consumer LIBRARY SEARCH_DATABASE\n";
        return 2;
    }
    const PlainSettings settings;
    boost::shared_ptr<SearchPlugin::IDataProvider> parts(new FreeFormSearch::CPdbDataProvider(
        "Parts", settings, argv[2], argv[1], "SymbolNames", "(Default)"));
    boost::shared_ptr<SearchPlugin::IDataProvider> symbols(
        new FreeFormSearch::CSymbolDataProviderCL("Symbols", settings, argv[1], "(Default)"));
    if (!parts->initialize()) return 1;
    CountRows(*parts);
    CountRows(*symbols);

    const auto creator = FreeFormSearch::DPConfiguration::ExtractConfigCreator(parts);
    if (!creator) return 1;
    std::cout << "symbol column of Parts:Resistors: "
              << creator->Create("Parts", "Resistors")->GetSymbolColumn() << "\n";
    return 0;
}
