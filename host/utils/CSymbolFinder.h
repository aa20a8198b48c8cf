#pragma once

#include <list>
#include <string>

#include <ffsearch/host/PlatformApi.h>

/// CSymbolFinder lists the symbols of a symbol directory: the names of the regular files in its "sym"
/// subdirectory, so that path + "/sym/" + name is the file of each. Links are followed: a link to a
/// regular file is listed; directories, sockets, FIFOs, devices and dangling or looping links are not.
/// The list is in byte order of the names, so it is the same on every run and file system.
/// One finder is used by one thread at a time; it owns its list.
class FFS_PLATFORM_API CSymbolFinder {
public:
    CSymbolFinder();
    ~CSymbolFinder();
    CSymbolFinder(const CSymbolFinder&) = delete;
    CSymbolFinder& operator=(const CSymbolFinder&) = delete;

    /// SearchSymbols replaces the list by the symbols of directory `path`; the two flags are kept for
    /// the interface's shape, callers pass false. Returns false, leaving the list empty, when `path` is
    /// null or empty or its "sym" subdirectory cannot be read; true otherwise, an empty list included.
    bool SearchSymbols(const char* path, bool reserved1, bool reserved2);

    /// GetSymbols gives the list of the last search; empty before the first.
    const std::list<std::string>& GetSymbols() const { return m_symbols; }

private:
    std::list<std::string> m_symbols;
};
