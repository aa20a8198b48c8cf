/*
 * Loads a library, counts the partitions that each of its search schemes lists and writes one
 * entry per scheme. The rows are collected first, free of any format, and then a single switch
 * renders them as table, CSV or JSON.
 */
#include "tools/ffsearch/SchemeList.h"

#include <vector>

#include "tools/ffsearch/CentralLibrary.h"
#include "tools/ffsearch/DatabaseCheck.h"
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/LibraryCatalog.h>
#include <ffsearch/host/libdb/LibraryFormat.h>

namespace ffsearch {

bool ListSchemes(const SOptions& options, const STableLayout& layout, std::ostream& out, std::string& error) {
    CLibServer server(nullptr);
    std::string cause;
    const bool loaded = LoadLibraryServer(server, options.library, cause);
    const std::shared_ptr<const ILibraryCatalog> catalog = loaded ? GetLibraryCatalog(server) : nullptr;
    // A failed load and a loaded server without a catalog both end here, before anything has gone
    // to `out`.
    if (catalog == nullptr) {
        error = CCentralLibrary::NotOpened(options.library, cause);
        return false;
    }
    struct SRow {
        std::string name;
        bool isDefault;
        std::size_t parts, symbols;
    };
    // The counts are the sizes of the lists that LibraryCatalog::Listed gives for the parts and
    // the symbol partition type.
    std::vector<SRow> rows;
    for (const SLibraryScheme& scheme : catalog->Schemes())
        rows.push_back({scheme.name, scheme.isDefault,
                        LibraryCatalog::Listed(*catalog, scheme, LibraryFormat::kPartsPartition).size(),
                        LibraryCatalog::Listed(*catalog, scheme, LibraryFormat::kSymbolPartition).size()});
    switch (options.format) {
        case EFormat::Table: {
            std::vector<std::vector<std::string>> lines = {{"SCHEME", "DEFAULT", "PARTS", "SYMBOLS"}};
            for (const SRow& row : rows)
                lines.push_back({row.name, row.isDefault ? "yes" : "", std::to_string(row.parts),
                                 std::to_string(row.symbols)});
            WriteAligned(lines, "", false, layout, out);
            break;
        }
        case EFormat::Csv:
            if (layout.header) out << "Scheme,Default,Parts,Symbols\n";
            // Only the name goes through CsvField, as the other fields are numbers, "yes" or
            // empty. A scheme that is not the default, with 3 parts and 2 symbol partitions, ends
            // in ",,3,2".
            for (const SRow& row : rows)
                out << CsvField(row.name) << "," << (row.isDefault ? "yes" : "") << "," << row.parts << ","
                    << row.symbols << "\n";
            break;
        // Both JSON formats build the same objects; WriteJsonObjects gets the format as well. Here
        // the default mark is a true or false, not "yes" or empty.
        case EFormat::Json:
        case EFormat::JsonLines: {
            std::vector<std::string> objects;
            for (const SRow& row : rows)
                objects.push_back("{\"scheme\": " + JsonString(row.name) +
                                  ", \"default\": " + (row.isDefault ? "true" : "false") +
                                  ", \"parts\": " + std::to_string(row.parts) +
                                  ", \"symbols\": " + std::to_string(row.symbols) + "}");
            WriteJsonObjects(objects, options.format, out);
            break;
        }
    }
    return true;
}

}  // namespace ffsearch
