#pragma once

#include <memory>

#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/host/mfc/CString.h>

/// CLibPart reads the library data of parts of the library open on its server. SetWorkingPartNumber
/// selects a part; every other operation reads the part named by its last argument, or the working
/// part when that is null. long results are 0 on success; the Has* tests are non-zero for yes.
/// Its statements are the server's, prepared once when the server loads the library; list outputs
/// are replaced, and every output is written only on success. Asking for parts in ascending part
/// number order reads each table once, in one pass; a Has test keeps the list for the names after it.
/// It reads one consistent snapshot of the file for its lifetime; while it lives, writers of the file
/// may have to wait. The snapshot begins with the object's first query and is shared by every part
/// object of the same server: it ends when the last of them is destroyed. After a later Load of the
/// server, the object's next query moves it to the new library. A query that meets a writer's lock
/// or a damaged page fails and later queries read on. For a library on a PostgreSQL server the
/// object reads the snapshot of the parts database search whose part numbers hold its first part
/// (or one of its own), many parts a request in that search's order; a server's fault is logged
/// once and fails every later query of the object.
class FFS_PLATFORM_API CLibPart {
public:
    /// Makes a part object on `server` (borrowed; it must outlive the object); `name` is not used.
    CLibPart(CLibServer* server, const char* name);
    ~CLibPart();
    CLibPart(const CLibPart&) = delete;
    CLibPart& operator=(const CLibPart&) = delete;

    /// SetWorkingPartNumber selects the part that later calls read when their part number is null.
    long SetWorkingPartNumber(const char* partNumber);
    /// GetLabel gives the part's label.
    long GetLabel(CString* label, const char* partNumber = nullptr);
    /// GetName gives the part's name.
    long GetName(CString* name, const char* partNumber = nullptr);
    /// GetType gives the part's type.
    long GetType(CString* type, const char* partNumber = nullptr);
    /// GetDesc gives the part's description.
    long GetDesc(CString* description, const char* partNumber = nullptr);
    /// GetTimestamp gives the part's timestamp.
    long GetTimestamp(int* timestamp, const char* partNumber = nullptr);
    /// HasCells tells whether the part has cells.
    int HasCells(const char* partNumber = nullptr);
    /// HasSymbols tells whether the part has symbols.
    int HasSymbols(const char* partNumber = nullptr);
    /// HasModels tells whether the part has models.
    int HasModels(const char* partNumber = nullptr);
    /// GetCellNames gives the part's cells in order.
    long GetCellNames(CStringArray* names, const char* partNumber = nullptr);
    /// GetSymbolNames gives the part's symbol references in order.
    long GetSymbolNames(CStringArray* names, const char* partNumber = nullptr);
    /// GetModelNames gives the part's models in order.
    long GetModelNames(CStringArray* names, const char* partNumber = nullptr);
    /// GetRBsWhichReferencePart gives the reuse blocks that use the part.
    long GetRBsWhichReferencePart(CStringArray& blocks, const char* partNumber = nullptr);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
