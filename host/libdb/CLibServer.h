#pragma once

#include <memory>

#include <ffsearch/host/PlatformApi.h>

/// CLibServer is the library server: it opens one central library file (read-only) and is the
/// ground of every CLibSchemePartition and CLibPart made on it, which it must outlive.
/// Results: 0 on success. Not thread-safe; one thread uses a server and its objects at a time.
/// The CLibPart objects made on a server share one read snapshot of its library (see CLibPart.h).
/// Load reads the library's schemes and partitions whole (GetLibraryCatalog gives them); the
/// CLibSchemePartition objects answer from that copy and read nothing themselves.
class FFS_PLATFORM_API CLibServer {
public:
    /// Makes a server with no library open; `name` is not used.
    explicit CLibServer(const char* name);
    ~CLibServer();
    CLibServer(const CLibServer&) = delete;
    CLibServer& operator=(const CLibServer&) = delete;

    /// Init prepares the server; 0. Load needs it first.
    long Init();
    /// Load opens `libraryFile`: 0 when it is a central library, non-zero for a missing, empty,
    /// non-SQLite or wrongly shaped file, one whose schemes and partitions cannot be read whole (and
    /// before Init). A second Load replaces the first; one that fails leaves the server with no
    /// library open. `libraryFile` may instead name a library on a PostgreSQL server (a postgresql://
    /// URI or a library descriptor file): its catalog is then read in one snapshot, and a failure
    /// writes one line to the host's log naming the server.
    long Load(const char* libraryFile, int flags);

    /// Platform-internal: the open library, or null.
    struct Impl;
    /// GetImpl gives the platform's state of the open library.
    Impl* GetImpl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
    bool m_initialized = false;
};
