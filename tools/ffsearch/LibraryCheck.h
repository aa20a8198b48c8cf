#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/ffsearch/CentralLibrary.h"
#include "tools/ffsearch/ConfigurationCheck.h"
#include "tools/ffsearch/Finding.h"
#include "tools/ffsearch/Options.h"
#include "tools/ffsearch/Warnings.h"

namespace ffsearch {

// RunCheck is `ffsearch check`: it validates the library that `options` name and writes each
// finding to `out` as "PATH[:LINE]: error|warning: MESSAGE", then a summary line. It checks the
// format marker and schema of the library file and of every listed parts partition's file, the
// symbol partition folders and their symbol files, the search database's table and columns, part
// numbers that repeat, symbol names of parts that the search database does not know, and the
// configuration file's entries. Gives 0 when it found no error, 1 when it found one, and 2 (with
// the reason on `err`) when it could not check: the library file, or a file that an option names,
// cannot be read, or the scheme asked for does not exist.
// A library on a server (a location, not a file) is read through the library classes: a parts
// partition whose schema does not open is an error, and findings without a file name the location.
// `toTerminal`: `out` is a terminal, where CSV too shows control characters as WriteFindings says.
int RunCheck(const SOptions& options, std::ostream& out, std::ostream& err, bool toTerminal = false);

// WarnOfLibrary writes to `err` the warnings that list, show and search give about the opened
// `library`: listed parts partitions whose file is missing or unusable, a search database that is
// missing or cannot give the symbol names, and configuration entries that are not understood. It
// then releases `log`, telling it whether the search database was reported. Gives the listed data
// sources that cannot be searched (today: parts partitions whose file is missing or unusable).
// `warned`, when given, tells whether it wrote a warning.
std::vector<SDataSourceName> WarnOfLibrary(const SOptions& options, const CCentralLibrary& library,
                                           CWarningLog& log, std::ostream& err, bool* warned = nullptr);

// SLibrarySources are the files and folders whose content the rows of a search of a library come
// from: `files` the library file, each listed parts partition's file, the search database and the
// configuration file; `symbolFolders` the folder of each symbol partition, whose "sym" folder holds
// its symbol files (StampSymbolFolder stamps them).
struct SLibrarySources {
    std::vector<std::string> files;
    std::vector<std::string> symbolFolders;
};

// LibrarySources gives the sources of a search of the library that `options` name, taking the
// partitions from `library`'s catalog. For a library in files only.
SLibrarySources LibrarySources(const SOptions& options, const CCentralLibrary& library);

// SymbolLibsFolder gives the folder of the symbol partitions of the library at `libraryFile`.
std::string SymbolLibsFolder(const std::string& libraryFile);

}  // namespace ffsearch
