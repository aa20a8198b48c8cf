#pragma once

#include <memory>

#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/host/mfc/CString.h>

// CLibPart reads the library data of parts of the library open on its server. SetWorkingPartNumber
// selects a part; every other operation reads the part named by its last argument, or the working
// part when that is null. long results are 0 on success; the Has* tests are non-zero for yes.
// Its statements are the server's, prepared once when the server loads the library; list outputs
// are replaced, and every output is written only on success. Asking for parts in ascending part
// number order reads each table once, in one pass; a Has test keeps the list for the names after it.
// It reads one consistent snapshot of the file for its lifetime; while it lives, writers of the file
// may have to wait. The snapshot begins with the object's first query and is shared by every part
// object of the same server: it ends when the last of them is destroyed. After a later Load of the
// server, the object's next query moves it to the new library. A query that meets a writer's lock
// or a damaged page fails and later queries read on.
class FFS_PLATFORM_API CLibPart {
public:
    CLibPart(CLibServer* server, const char* name);
    ~CLibPart();
    CLibPart(const CLibPart&) = delete;
    CLibPart& operator=(const CLibPart&) = delete;

    long SetWorkingPartNumber(const char* partNumber);
    long GetLabel(CString* label, const char* partNumber = nullptr);
    long GetName(CString* name, const char* partNumber = nullptr);
    long GetType(CString* type, const char* partNumber = nullptr);
    long GetDesc(CString* description, const char* partNumber = nullptr);
    long GetTimestamp(int* timestamp, const char* partNumber = nullptr);
    int HasCells(const char* partNumber = nullptr);
    int HasSymbols(const char* partNumber = nullptr);
    int HasModels(const char* partNumber = nullptr);
    long GetCellNames(CStringArray* names, const char* partNumber = nullptr);
    long GetSymbolNames(CStringArray* names, const char* partNumber = nullptr);
    long GetModelNames(CStringArray* names, const char* partNumber = nullptr);
    // GetRBsWhichReferencePart gives the reuse blocks that use the part.
    long GetRBsWhichReferencePart(CStringArray& blocks, const char* partNumber = nullptr);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
