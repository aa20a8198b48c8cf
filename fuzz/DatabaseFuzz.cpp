/*
 * Runs fuzzer bytes through the library, parts and search database readers by first writing them
 * to a file, since these readers open a path. A file that the library or parts reader refuses ends
 * the run quietly with 0. Query results are mostly discarded, because the point is to execute the
 * reading code on damaged data. Only a few promises are checked with Require, which aborts the
 * process when one is broken.
 */
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzSupport.h"
#include <ffsearch/cache/SymbolNamesCacheBuilderSQL.h>
#include <ffsearch/cache/SymbolNamesMap.h>
#include <ffsearch/host/libdb/CLibPart.h>
#include <ffsearch/host/libdb/CLibSchemePartition.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/CPartsDBPI.h>
#include <ffsearch/host/libdb/LibraryFormat.h>
#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/host/mfc/CString.h>

namespace ffsfuzz {
namespace {

// Part numbers of the demo library, so that mutated copies of it are asked about parts they hold.
const char* const kPartNumbers[] = {"RES-0402-10K", "RES-0603-10K", "CAP-0402-100N", "IC-74HC00-SOIC", ""};

// Several queries take no part number, so SetWorkingPartNumber has to come first. The outputs are
// reused from call to call and never examined.
void ReadLibraryPart(CLibPart& part, const char* partNumber) {
    CString text;
    CStringArray list;
    int number = 0;
    part.SetWorkingPartNumber(partNumber);
    part.GetLabel(&text);
    part.GetName(&text, partNumber);
    part.GetType(&text);
    part.GetDesc(&text);
    part.GetTimestamp(&number);
    part.HasCells();
    part.HasSymbols();
    part.HasModels(partNumber);
    part.GetCellNames(&list);
    part.GetSymbolNames(&list);
    part.GetModelNames(&list, partNumber);
    part.GetRBsWhichReferencePart(list);
}

}  // namespace

int FuzzCentralLibrary(const std::uint8_t* data, std::size_t size) {
    QuietLog();
    const std::string file = InputFile("library.clb", data, size);
    CLibServer server(nullptr);
    // Both calls report success as 0, so any other value means there is no library to query.
    if (server.Init() != 0 || server.Load(file.c_str(), 1) != 0) return 0;
    CLibSchemePartition schemes(&server);
    CString scheme;
    schemes.GetDefaultSearchSchemeName(&scheme);
    for (const std::int32_t type : {LibraryFormat::kPartsPartition, LibraryFormat::kSymbolPartition}) {
        // The list query takes no type argument; the type is set here, before it. A type whose
        // list fails is skipped and the next one is still tried.
        schemes.m_partitionType = type;
        CStringArray partitions;
        if (schemes.GetSchemePartitionListByType(scheme, &partitions) != 0) continue;
        for (int i = 0; i < partitions.GetSize(); ++i) {
            CString path;
            schemes.GetFullPartitionName(partitions[i], &path);
        }
    }
    CLibPart part(&server, nullptr);
    for (const char* partNumber : kPartNumbers) ReadLibraryPart(part, partNumber);
    return 0;
}

int FuzzPartsDatabase(const std::uint8_t* data, std::size_t size) {
    QuietLog();
    const std::string file = InputFile("parts.pdb", data, size);
    CPartsDBPI database;
    // Here 0 means failure, the reverse of the CLibServer calls above.
    if (database.Init(file.c_str(), nullptr, 1, 1) == 0) return 0;
    CStringArray partNumbers;
    database.GetAllPartNumbers(partNumbers);
    // The cap bounds the time one input can take: of 100 part numbers, only indices 0 to 63 are
    // queried.
    for (int i = 0; i < partNumbers.GetSize() && i < 64; ++i) {
        const CString partNumber = partNumbers[i];
        CString text;
        CStringArray first;
        CArray<int, int> flags;
        int number = 0;
        database.GetDefaultSymbolNameForPart(partNumber, text);
        database.GetTopCellForPart(partNumber, text);
        database.GetBottomCellForPart(partNumber, text);
        database.GetReferenceDesignatorPrefixForPart(partNumber, text);
        database.GetHeightForPart(partNumber, number);
        database.GetUndersideSpaceForPart(partNumber, number);
        database.GetAlternateCellNamesForPart(partNumber, first);
        database.GetGateNamesForPart(partNumber, first);
        database.GetSymbolGateNamesForPart(partNumber, "", first);
        CStringArray pins, types;
        // The lists are parallel, so three pin numbers with two types would abort. They are
        // compared only when the query reports success, which is nonzero.
        if (database.GetPinNumbersAndPinTypesForPart(partNumber, pins, types) != 0)
            Require(pins.GetSize() == types.GetSize(), "pin numbers and types differ in count");
        CStringArray names, values;
        if (database.GetPartPropertiesForPart(partNumber, names, values, flags) != 0)
            Require(names.GetSize() == values.GetSize() && names.GetSize() == flags.GetSize(),
                    "property names, values and flags differ in count");
    }
    return 0;
}

int FuzzSearchDatabase(const std::uint8_t* data, std::size_t size) {
    QuietLog();
    const std::string file = InputFile("search.db", data, size);
    const FreeFormSearch::SymbolNamesCacheBuilderSQL builder(file, "SymbolNames");
    const auto map = std::make_shared<FreeFormSearch::SymbolNamesMap>();
    // Build must return true for every input, even bytes that are no database at all; false aborts
    // the run.
    Require(builder.Build(map), "the builder reported an unhandled case");
    return 0;
}

}  // namespace ffsfuzz
