#pragma once

#include <string>

namespace ffsearch {

/// LibraryCopyRequest says what `ffsearch copy` copies: a whole central library (its own tables,
/// every parts database it names, the symbol names table of its search database) from one store to
/// another. `from` and `to` are each a library file or a server location (a postgresql:// URI or a
/// library descriptor file).
struct LibraryCopyRequest {
    std::string from;
    std::string to;
    /// The search databases of library files; empty: search.db beside the library. A server keeps
    /// its symbol names table in the library's own database.
    std::string fromSearchDb;
    std::string toSearchDb;
    /// The symbol names table of the search database.
    std::string table = "SymbolNames";
    /// Replace what the target holds: a non-empty server database, or existing files.
    bool replace = false;
};

/// CopyLibrary copies as `request` says. Onto a server everything is written in one transaction, so a
/// failed copy leaves the database as it was; onto files every file is written beside its target and
/// renamed over it at the end. Each parts database becomes a schema of its own on a server (named
/// after its file, which `lib_partitions.file` then names) and a file "<schema>.pdb" beside the library
/// on the way back. Gives false with the reason in `error`: an unreadable library or parts database,
/// a value a server cannot hold (text that is not UTF-8 or holds a NUL byte, a non-integer in an
/// integer column), a target that is not empty without `replace`, a server fault. Never says a
/// password.
bool CopyLibrary(const LibraryCopyRequest& request, std::string* error);

}  // namespace ffsearch
