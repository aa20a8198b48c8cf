#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ffsearch {

enum class ECommand { Help, Version, List, Show, Search, Check, Copy };
enum class EFormat { Table, Csv, Json, JsonLines };

// SOptions is what the command line asks of the reference host. A plain value.
struct SOptions {
    ECommand command = ECommand::Help;
    std::optional<ECommand> helpTopic;  // for help: the command to explain (empty: the overview)
    std::string library;                // the central library: a file or a server location
    std::string libraryFolder;          // the folder that holds SymbolLibs of a library on a server;
                                        // empty: the one that the library names
    std::string searchDatabase;         // the search database; empty: "search.db" beside the library
    std::string table = "SymbolNames";
    std::string scheme = "(Default)";
    std::string configurationFile;                   // empty: no file, the built-in defaults
    std::map<std::string, std::string> columnNames;  // symbol property to column
    std::vector<std::string> dataSources;            // [TYPE:]NAME; empty: all (search) or none (show)
    EFormat format = EFormat::Table;
    std::vector<std::string> columns;  // empty: the loaded columns
    bool allColumns = false;
    bool loadedOnly = false;  // match in the loaded columns only, not in every cell
    bool wholeWords = false;
    bool header = true;
    std::size_t maxWidth = 40;  // widest table cell, in terminal columns
    bool timings = false;
    bool progress = true;
    bool schemes = false;            // list: the library's search schemes instead of its data sources
    std::vector<std::string> words;  // literal search terms (-e, after "--"), one term per element
    std::vector<std::string> query;  // the other search arguments, read together as one query
    bool showMatch = false;          // name the columns not shown in which a row matched
    std::string sort;                // the column to sort each data source's rows by; '-' first: descending
    std::size_t maxCount = 0;        // rows per data source (0: all)
    std::size_t jobs = 0;            // worker threads of a search (0: one per core)
    std::size_t limit = 0;           // rows in all (0: all)
    std::string type;                // only data sources of this type, "Parts" or "Symbols"; empty: all
    bool useIndex = true;                           // answer from the index of the rows, and make it
    unsigned long long indexLimit = 1024ull << 20;  // the largest index kept, in bytes
    // copy: the library to copy and where to, each a library file or a server location.
    std::string copyFrom;
    std::string copyTo;
    bool replace = false;
};

// ParseOptions reads `args` (the command line without the program name) into `options`, as the
// definitions in OptionDefs.h say. On a wrong command line it gives false with a one-line reason
// in `error` that names the argument at fault. "help COMMAND", "COMMAND --help" and "--help" ask
// for help, "--version" for the version; neither needs a library.
bool ParseOptions(const std::vector<std::string>& args, SOptions& options, std::string& error);

// SearchDatabasePath gives the search database to use: the one asked for, else "search.db" in the
// folder of the library file.
std::string SearchDatabasePath(const SOptions& options);

}  // namespace ffsearch
