#pragma once

/// \file
/// Where a central library's symbol partition folders are.

#include <string>

#include <ffsearch/host/PlatformApi.h>

/// GetLibraryFolder gives in `folder` the folder that holds the SymbolLibs folder of the central
/// library that `library` names, as CLibServer::Load takes it: the folder of a library file (its
/// path without the file name and the separators before it, not a root's; empty for a file given
/// without a folder), or for a library descriptor the folder that its `library_folder` line names
/// (relative to the descriptor's folder) or else the descriptor's own folder. Gives false, leaving
/// `folder` as it was, for a postgresql:// URI, which has no folder, and for a descriptor that cannot
/// be read. Reads at most the descriptor; any thread.
FFS_PLATFORM_API bool GetLibraryFolder(const std::string& library, std::string* folder);
