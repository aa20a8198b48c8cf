#pragma once

#include <cstdio>
#include <memory>

#include <ffsearch/host/PlatformApi.h>
#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/host/mfc/CString.h>

/// CPartsDBPI reads one partition's parts database file (read-only). Results are non-zero for
/// success; zero means the file is not open or the part lacks that datum, and the output is then
/// not to be read; list outputs are replaced. Statements are prepared once per object. Not thread-safe.
/// Asking for the parts in the order of GetAllPartNumbers reads each table once, in one pass; any other
/// order gives the same answers at the cost of a lookup per part.
/// It reads one consistent snapshot of the file for its lifetime; while it lives, writers of the file
/// may have to wait. The snapshot begins with the first query after Init and ends when the object is
/// destroyed or Init is called again. A query that meets a writer's lock or a damaged page fails (zero)
/// and later queries read on.
class FFS_PLATFORM_API CPartsDBPI {
public:
    CPartsDBPI();
    ~CPartsDBPI();
    CPartsDBPI(const CPartsDBPI&) = delete;
    CPartsDBPI& operator=(const CPartsDBPI&) = delete;

    /// Init opens `file`; non-zero when it is a parts database. `log` is unused; a second Init
    /// replaces the first, and one that fails leaves the object with no file open. `file` may be a
    /// parts database on a server, as the catalog of a library there names it: its rows then stream
    /// in batches inside one snapshot, and a server's fault is written once to the host's log and
    /// fails that query and every later one.
    int Init(const char* file, FILE* log, int readOnly, int shared);
    /// GetAllPartNumbers replaces the contents of `partNumbers` by all part numbers, in file order;
    /// on a failure (zero) it leaves the array empty.
    int GetAllPartNumbers(CStringArray& partNumbers);
    /// GetDefaultSymbolNameForPart gives the part's default symbol.
    int GetDefaultSymbolNameForPart(const char* partNumber, CString& symbol);
    /// GetTopCellForPart gives the part's top cell.
    int GetTopCellForPart(const char* partNumber, CString& cell);
    /// GetBottomCellForPart gives the part's bottom cell.
    int GetBottomCellForPart(const char* partNumber, CString& cell);
    /// GetReferenceDesignatorPrefixForPart gives the part's reference designator prefix.
    int GetReferenceDesignatorPrefixForPart(const char* partNumber, CString& prefix);
    /// GetHeightForPart gives the part's height.
    int GetHeightForPart(const char* partNumber, int& height);
    /// GetUndersideSpaceForPart gives the part's underside space.
    int GetUndersideSpaceForPart(const char* partNumber, int& space);
    /// GetAlternateCellNamesForPart gives the part's alternate cells in order.
    int GetAlternateCellNamesForPart(const char* partNumber, CStringArray& cells);
    /// GetGateNamesForPart gives the part's gates in order.
    int GetGateNamesForPart(const char* partNumber, CStringArray& gates);
    /// GetSymbolGateNamesForPart gives the gates of the part's symbols; `symbol` "" means all symbols.
    int GetSymbolGateNamesForPart(const char* partNumber, const char* symbol, CStringArray& gates);
    /// GetPinNumbersAndPinTypesForPart fills pin numbers and their types, index by index.
    int GetPinNumbersAndPinTypesForPart(const char* partNumber, CStringArray& numbers, CStringArray& types);
    /// GetPartPropertiesForPart fills property names, values and flags, index by index.
    int GetPartPropertiesForPart(const char* partNumber, CStringArray& names, CStringArray& values,
                                 CArray<int, int>& flags);

    /// Platform-internal: the open parts database, or null.
    struct Impl;
    /// GetImpl gives the platform's state of the open parts database.
    Impl* GetImpl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
};
