/*
 * Works out the folder that belongs to a library from its path or its descriptor's contents; on
 * false, the caller's string is left as it was.
 */
#include <boost/filesystem/path.hpp>

#include "platform/pg/ServerLocation.h"
#include <ffsearch/host/libdb/LibraryFolder.h>

bool GetLibraryFolder(const std::string& library, std::string* folder) {
    if (ffsplatform::IsServerUri(library)) return false;
    // parent_path drops the file name and the separators before it, but keeps a root's separator.
    const boost::filesystem::path beside = boost::filesystem::path(library).parent_path();
    if (!ffsplatform::IsServerLocation(library)) {
        *folder = beside.string();
        return true;
    }
    ffsplatform::ServerLocation location;
    std::string error;
    if (!ffsplatform::ReadServerLocation(library, &location, &error)) return false;
    // A relative folder is joined to the descriptor's own without being normalized: "../shared" in
    // team/central.pglib gives "team/../shared".
    const boost::filesystem::path named(location.libraryFolder);
    *folder = location.libraryFolder.empty() ? beside.string()
              : named.is_absolute()          ? named.string()
                                             : (beside / named).string();
    return true;
}
