#include "tools/ffsearch/LibraryCheck.h"

#include "platform/pg/ServerLocation.h"

#include <boost/filesystem/operations.hpp>
#include <exception>
#include <map>
#include <memory>
#include <set>

#include "tools/ffsearch/ConfigurationCheck.h"
#include "tools/ffsearch/DatabaseCheck.h"
#include "tools/ffsearch/DisplayText.h"
#include "tools/ffsearch/SymbolFileCheck.h"
#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/libdb/CLibPart.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/CPartsDBPI.h>
#include <ffsearch/host/libdb/LibraryCatalog.h>
#include <ffsearch/host/libdb/LibraryFolder.h>
#include <ffsearch/host/libdb/LibraryFormat.h>
#include <ffsearch/host/libdb/SqliteLibraryStore.h>
#include <ffsearch/host/utils/CSymbolFinder.h>
#include <ffsearch/rules/PartitionNames.h>

namespace ffsearch {
namespace {

constexpr int kPartsPartitions = LibraryFormat::kPartsPartition;
constexpr int kSymbolPartitions = LibraryFormat::kSymbolPartition;

using ESeverity = SFinding::ESeverity;

// SPartition is one listed partition as the providers register it: its name and, for a parts
// partition, its database file (empty when the library records none).
struct SPartition {
    std::string name;
    std::string file;
};

// ListPartitions gives the partitions of `kind` that `scheme` lists, as the providers register them.
// A name listed twice is one data source of the providers, on one file; it is checked once.
std::vector<SPartition> ListPartitions(const ILibraryCatalog& catalog, const SLibraryScheme* scheme,
                                       int kind) {
    std::vector<SPartition> partitions;
    std::set<std::string> seen;
    for (const auto& partition : FreeFormSearch::Utils::DataSourcePartitions(catalog, scheme, kind))
        if (seen.insert(partition.name).second) partitions.push_back({partition.name, partition.file});
    return partitions;
}

// CheckCatalog adds what is wrong with the library's own records of `scheme`: entries that name no
// partition and listed partitions of a kind that the system does not know (which no provider shows),
// and more than one scheme marked as the default. With `all` false only the unknown kinds, as the
// warnings of the other commands.
void CheckCatalog(const ILibraryCatalog& catalog, const SLibraryScheme& scheme,
                  const std::string& libraryFile, bool all, CFindings& findings) {
    const ESeverity severity = all ? ESeverity::Error : ESeverity::Warning;
    const std::string of = "search scheme '" + scheme.name + "'";
    std::size_t missing = 0;
    for (const std::size_t entry : scheme.entries) {
        if (entry == SLibraryScheme::kMissing) {
            if (all)
                findings.push_back({severity, libraryFile, 0,
                                    of + " lists partition id " + scheme.missingIds[missing] +
                                        ", which the library does not have"});
            ++missing;
            continue;
        }
        const SLibraryPartition& partition = catalog.Partitions()[entry];
        if (!partition.isParts && !partition.isSymbols)
            findings.push_back({severity, libraryFile, 0,
                                "partition '" + partition.listedName + "' of " + of + " is of kind " +
                                    partition.kindText +
                                    ", which ffsearch does not know, so it is not searched"});
    }
    if (!all) return;
    std::vector<std::string> defaults;
    for (const SLibraryScheme& each : catalog.Schemes())
        if (each.isDefault) defaults.push_back("'" + each.name + "'");
    if (defaults.size() < 2) return;
    std::string names = defaults[0];
    for (std::size_t i = 1; i < defaults.size(); ++i)
        names += (i + 1 == defaults.size() ? " and " : ", ") + defaults[i];
    findings.push_back(
        {severity, libraryFile, 0,
         "search schemes " + names + " are all marked as the default; " + defaults[0] + " is used"});
}

std::string PartsSubject(const SPartition& partition) {
    return "the parts database of partition '" + partition.name + "'";
}

// CheckPartsFile checks the file of a listed parts partition; true when it can be searched. With
// `database` open on the file already, it reads it through that connection; else with `park` it
// leaves the connection of a sound file for the search to take.
bool CheckPartsFile(const SPartition& partition, const std::string& libraryFile, bool thorough,
                    CFindings& findings, const CPartsDBPI* database = nullptr, bool park = false) {
    if (partition.file.empty()) {
        findings.push_back({ESeverity::Error, libraryFile, 0,
                            "partition '" + partition.name + "' records no parts database file"});
        return false;
    }
    sqlite3* const db = database != nullptr ? ffsplatform::PartsDatabaseConnection(*database) : nullptr;
    if (db != nullptr)
        return CheckOpenDatabaseShape(db, partition.file, EDatabaseKind::PartsDatabase,
                                      PartsSubject(partition), thorough, findings);
    return CheckDatabaseShape(partition.file, EDatabaseKind::PartsDatabase, PartsSubject(partition), thorough,
                              findings, park);
}

// CSymbolPartitionFolders finds the folders of the library's symbol partitions as the symbol provider
// registers them: in SymbolLibs in the folder that --library-folder names, else in the library's own
// folder. A library named by a URI without --library-folder has none.
class CSymbolPartitionFolders final {
public:
    explicit CSymbolPartitionFolders(const SOptions& options) {
        std::string folder = options.libraryFolder;
        m_known = !folder.empty() || GetLibraryFolder(options.library, &folder);
        m_symbolLibs = (boost::filesystem::path(folder) / LibraryFormat::kSymbolLibsFolder).string();
    }
    bool Known() const { return m_known; }
    // Of gives the folder of `partition`. REQUIRES: Known().
    std::string Of(const std::string& partition) const {
        return partition.empty() ? m_symbolLibs : m_symbolLibs + "/" + partition;
    }
    // Unknown gives the finding for a symbol partition without a folder, at the library's location.
    static SFinding Unknown(const SOptions& options, const std::string& partition, ESeverity severity) {
        return {severity, options.library, 0,
                "the folder of symbol partition '" + partition +
                    "' is not known: a library named by a URI has none beside it (--library-folder "
                    "names the folder that holds its SymbolLibs folder)"};
    }

private:
    bool m_known;
    std::string m_symbolLibs;
};

// CMapBuilder hands a map read by the check to the symbol names cache, so that symbol names are
// resolved exactly as a search resolves them.
class CMapBuilder final : public FreeFormSearch::ISymbolNamesCacheBuilder {
public:
    explicit CMapBuilder(FreeFormSearch::SymbolNamesMap map) : m_map(std::move(map)) {}
    // Copies the map instead of moving it, because the method is const and the builder keeps its
    // own.
    bool Build(std::shared_ptr<FreeFormSearch::SymbolNamesMap> map) const override {
        *map = m_map;
        return true;
    }

private:
    FreeFormSearch::SymbolNamesMap m_map;
};

// SPartSymbols is what a part names as its symbols, and where each name is recorded.
struct SPartSymbols {
    std::string partNumber;
    std::string partition;
    std::string partsFile;
    std::string defaultSymbol;
    std::vector<std::string> symbols;
};

class CLibraryCheck final {
public:
    CLibraryCheck(const SOptions& options, std::ostream& err, bool toTerminal)
        : m_options(options),
          m_err(err),
          m_toTerminal(toTerminal),
          m_onServer(ffsplatform::IsServerLocation(options.library)) {}

    // Run gives the exit status.
    int Run(std::ostream& out) {
        const std::string& library = m_options.library;
        std::string reason;
        // The library is read through the one open of its server; only a file that does not load is
        // looked at once more, to say why.
        CLibServer server(nullptr);
        std::string cause;
        const bool loaded = LoadLibraryServer(server, library, cause);
        // A library on a server has no file to look at; the platform has logged why it did not load.
        if (!loaded && m_onServer)
            return CannotCheck("the central library at '" + library + "' cannot be read from its server");
        if (!loaded && !CheckReadableFile(library, reason))
            return CannotCheck("the central library '" + library + "' is " + reason);
        if (!m_options.searchDatabase.empty() && !CheckReadableFile(m_options.searchDatabase, reason))
            return CannotCheck("the search database '" + m_options.searchDatabase + "' is " + reason);
        if (!m_options.configurationFile.empty() && !CheckReadableFile(m_options.configurationFile, reason))
            return CannotCheck("the configuration file '" + m_options.configurationFile + "' is " + reason);

        const std::string subject = "the central library";
        // The server's library was read with its format and tables checked as it opened.
        bool shaped = m_onServer;
        if (m_onServer) {
        } else if (loaded)
            shaped = CheckOpenDatabaseShape(ffsplatform::LibraryConnection(server), library,
                                            EDatabaseKind::CentralLibrary, subject, true, m_findings);
        else if (!cause.empty())
            AddOpenFailure(library, subject, cause, m_findings);
        else
            shaped = CheckDatabaseShape(library, EDatabaseKind::CentralLibrary, subject, true, m_findings);
        if (shaped) {
            const std::shared_ptr<const ILibraryCatalog> catalog = GetLibraryCatalog(server);
            const SLibraryScheme* scheme =
                catalog != nullptr ? FreeFormSearch::Utils::FindSearchScheme(*catalog, m_options.scheme)
                                   : nullptr;
            if (catalog == nullptr) {
                m_findings.push_back({ESeverity::Error, library, 0, "the central library does not open"});
            } else if (scheme == nullptr) {
                // A scheme asked for by name is the user's mistake; a default that is not there, the
                // library's.
                if (!m_options.scheme.empty() && !SearchPlugin::EqualsNoCase(m_options.scheme, "(Default)"))
                    return CannotCheck("the central library '" + library + "' has no search scheme '" +
                                       m_options.scheme + "'");
                m_findings.push_back(
                    {ESeverity::Error, library, 0, "the central library has no default search scheme"});
            } else {
                CheckPartitions(server, *catalog, scheme);
            }
        }
        if (!m_options.configurationFile.empty())
            CheckConfigurationFile(m_options.configurationFile, m_dataSources, m_findings);
        return Report(out);
    }

private:
    int CannotCheck(const std::string& why) {
        m_err << "ffsearch: cannot check: " << Printable(why) << "\n";
        return 2;
    }

    void CheckPartitions(CLibServer& server, const ILibraryCatalog& catalog, const SLibraryScheme* scheme) {
        std::vector<SPartSymbols> parts;
        for (const SPartition& partition : ListPartitions(catalog, scheme, kPartsPartitions)) {
            // The file is read through one open: the one that reads its parts.
            CPartsDBPI database;
            const bool open =
                !partition.file.empty() && database.Init(partition.file.c_str(), nullptr, 1, 1) != 0;
            std::string reason;
            if (m_onServer) {
                // A parts database on the server is a schema; its tables' shape is checked as it opens.
                m_dataSources.push_back({CCentralLibrary::kPartsType, partition.name});
                if (open)
                    ReadParts(server, partition, &database, parts);
                else
                    AddServerPartsFailure(catalog, partition);
                continue;
            }
            if (open || (!partition.file.empty() && CheckReadableFile(partition.file, reason)))
                m_dataSources.push_back({CCentralLibrary::kPartsType, partition.name});
            if (CheckPartsFile(partition, m_options.library, true, m_findings, open ? &database : nullptr))
                ReadParts(server, partition, open ? &database : nullptr, parts);
        }
        CheckRepeatedParts(parts);

        FreeFormSearch::SymbolNamesMap symbols;
        const bool searchDatabase =
            CheckSearchDatabase(SearchDatabasePath(m_options), m_options.table, m_findings, &symbols);
        if (searchDatabase) CheckSymbolNames(parts, symbols);

        const CSymbolPartitionFolders folders(m_options);
        for (const SPartition& partition : ListPartitions(catalog, scheme, kSymbolPartitions)) {
            m_dataSources.push_back({CCentralLibrary::kSymbolsType, partition.name});
            if (!folders.Known()) {
                m_findings.push_back(
                    CSymbolPartitionFolders::Unknown(m_options, partition.name, ESeverity::Error));
                continue;
            }
            const std::string partitionFolder = folders.Of(partition.name);
            CheckSymbolPartition(partitionFolder, partition.name, m_findings);
            if (searchDatabase) CheckSymbolRows(partitionFolder, partition.name, symbols);
        }
        CheckCatalog(catalog, *scheme, m_options.library, true, m_findings);
    }

    // AddServerPartsFailure says that the parts database of a partition of a library on a server (a
    // schema there) does not open; the platform has logged the server's reason, naming the server.
    void AddServerPartsFailure(const ILibraryCatalog& catalog, const SPartition& partition) {
        std::string schema;
        for (const SLibraryPartition& each : catalog.Partitions())
            if (each.file == partition.file) schema = each.storedFile;
        m_findings.push_back({ESeverity::Error, m_options.library, 0,
                              schema.empty() ? "partition '" + partition.name + "' records no parts database"
                                             : PartsSubject(partition) + ", schema '" + schema +
                                                   "' on the server, is missing or lacks its tables"});
    }

    // Place gives where a finding about the parts of `partition` is: its file, or the library's
    // location for a parts database on a server.
    std::string Place(const SPartition& partition) const {
        return m_onServer ? m_options.library : partition.file;
    }

    // CheckSymbolRows compares the symbol files of a partition's folder with the rows of the search
    // database for the partition: a file without a row is not found by the parts that name it, a row
    // without a file names a symbol that is not there. An extension written without its dot is said
    // as such, and matches the file it would name with the dot.
    void CheckSymbolRows(const std::string& folder, const std::string& partition,
                         const FreeFormSearch::SymbolNamesMap& symbols) {
        // A folder that cannot be listed is reported by itself; its rows are not compared.
        CSymbolFinder finder;
        if (!finder.SearchSymbols(folder.c_str(), false, false)) return;
        const std::string database = SearchDatabasePath(m_options);
        // Names compare ignoring letter case, as the search completes them.
        SearchPlugin::CNameSet listed;
        const auto rows = symbols.find(partition);
        if (rows != symbols.end()) {
            for (const auto& [symbol, extensions] : rows->second) {
                for (const std::string& extension : extensions) {
                    if (!extension.empty() && extension[0] != '.') {
                        m_findings.push_back({ESeverity::Error, database, 0,
                                              "the search database writes the extension of symbol '" +
                                                  symbol + "' of partition '" + partition + "' as '" +
                                                  extension + "', without its dot"});
                        listed.insert(symbol + "." + extension);
                    } else {
                        listed.insert(symbol + extension);
                    }
                }
            }
        }
        const SearchPlugin::CNameSet files(finder.GetSymbols().begin(), finder.GetSymbols().end());
        for (const std::string& file : files)
            if (listed.count(file) == 0)
                m_findings.push_back(
                    {ESeverity::Error, folder + "/sym/" + file, 0,
                     "the symbol file has no row in the search database, so parts do not find it"});
        for (const std::string& name : listed)
            if (files.count(name) == 0)
                m_findings.push_back({ESeverity::Error, database, 0,
                                      "the search database lists the symbol '" + name + "' of partition '" +
                                          partition + "', which has no symbol file"});
    }

    void ReadParts(CLibServer& server, const SPartition& partition, CPartsDBPI* database,
                   std::vector<SPartSymbols>& parts) {
        CStringArray numbers;
        if (database == nullptr || database->GetAllPartNumbers(numbers) == 0) {
            m_findings.push_back(
                {ESeverity::Error, Place(partition), 0, PartsSubject(partition) + " cannot be read"});
            return;
        }
        CLibPart libraryPart(&server, nullptr);
        for (int i = 0; i < numbers.GetSize(); ++i) {
            SPartSymbols part{std::string(numbers[i]), partition.name, Place(partition), {}, {}};
            CString text;
            if (database->GetDefaultSymbolNameForPart(part.partNumber.c_str(), text) != 0)
                part.defaultSymbol = text;
            CStringArray names;
            if (libraryPart.GetSymbolNames(&names, part.partNumber.c_str()) == 0)
                for (int n = 0; n < names.GetSize(); ++n) part.symbols.push_back(std::string(names[n]));
            parts.push_back(std::move(part));
        }
    }

    // Part numbers name a part's library data, so a number that repeats, in one partition or in two,
    // makes two parts share it.
    void CheckRepeatedParts(const std::vector<SPartSymbols>& parts) {
        // The map points into `parts`, which must not change while it is in use.
        std::map<std::string, const SPartSymbols*> first;
        for (const SPartSymbols& part : parts) {
            // emplace leaves an existing entry alone, so every repeat is compared with the first
            // occurrence. A number in partition A and twice in B gives two findings, both naming
            // A.
            const auto found = first.emplace(part.partNumber, &part);
            if (found.second) continue;
            const SPartSymbols& earlier = *found.first->second;
            m_findings.push_back({ESeverity::Error, part.partsFile, 0,
                                  "part number '" + part.partNumber + "' is repeated (also in partition '" +
                                      earlier.partition + "')"});
        }
    }

    void CheckSymbolNames(const std::vector<SPartSymbols>& parts,
                          const FreeFormSearch::SymbolNamesMap& symbols) {
        FreeFormSearch::SymbolNamesCache cache;
        const std::string key = "ffsearch check::" + SearchDatabasePath(m_options) + "::" + m_options.table;
        cache.Build(std::make_shared<CMapBuilder>(symbols), key);
        FreeFormSearch::SymbolNamesCache::PurgeCache(key);
        // Gives the finding of a reference that the search database cannot complete, empty when it can;
        // a bare name found in more than one partition is a warning, as a search shows all of them.
        const auto problem = [&](const std::string& name, ESeverity& severity) -> std::string {
            if (name.empty()) return std::string();
            const std::vector<std::string> found = cache.GetSymbols(name);
            severity = ESeverity::Error;
            if (found.empty()) return Unresolved(name, symbols);
            std::set<std::string> partitions;
            for (const std::string& full : found) partitions.insert(full.substr(0, full.find(':')));
            if (name.find(':') != std::string::npos || partitions.size() < 2) return std::string();
            severity = ESeverity::Warning;
            std::string list;
            for (const std::string& full : found) list += (list.empty() ? "" : ", ") + full;
            return ", which names symbols of " + std::to_string(partitions.size()) + " partitions (" + list +
                   ")";
        };
        for (const SPartSymbols& part : parts) {
            const std::string of = "part '" + part.partNumber + "' of partition '" + part.partition + "'";
            ESeverity severity = ESeverity::Error;
            std::string text = problem(part.defaultSymbol, severity);
            if (!text.empty())
                m_findings.push_back({severity, part.partsFile, 0,
                                      of + " has the default symbol '" + part.defaultSymbol + "'" + text});
            for (const std::string& symbol : part.symbols) {
                text = problem(symbol, severity);
                if (!text.empty())
                    m_findings.push_back(
                        {severity, m_options.library, 0, of + " names the symbol '" + symbol + "'" + text});
            }
        }
    }

    // Unresolved says why a reference finds nothing. A reference whose symbol part holds a dot is
    // read as "[partition:]symbol.extension" with the first colon and the last dot, as the symbol
    // names cache reads it; when the search database holds the whole text as a symbol name, the
    // finding says so and how to name it instead.
    static std::string Unresolved(const std::string& name, const FreeFormSearch::SymbolNamesMap& symbols) {
        const std::string unknown = ", which the search database does not know";
        std::string symbol = name, partition;
        const std::size_t colon = symbol.find(':');
        if (colon != std::string::npos) {
            partition = symbol.substr(0, colon);
            symbol.erase(0, colon + 1);
        }
        const std::size_t dot = symbol.rfind('.');
        if (dot == std::string::npos) return unknown;
        const std::string reading = "read as symbol '" + symbol.substr(0, dot) + "' with extension '" +
                                    symbol.substr(dot) + "'" +
                                    (partition.empty() ? "" : " of partition '" + partition + "'") +
                                    ", as the last dot starts the extension";
        for (const auto& [listed, names] : symbols) {
            if (!partition.empty() && !SearchPlugin::EqualsNoCase(partition, listed)) continue;
            const auto found = names.find(symbol);
            if (found == names.end() || found->second.empty()) continue;
            std::string extensions;
            for (const std::string& extension : found->second)
                extensions += (extensions.empty() ? "'" : ", '") + extension + "'";
            return ", which is " + reading + ", and so names nothing; the search database lists '" +
                   found->first + "' in partition '" + listed + "' with the extension " + extensions +
                   ", which the reference names as '" + listed + ":" + found->first + *found->second.begin() +
                   "'";
        }
        return unknown + " (it is " + reading + ")";
    }

    int Report(std::ostream& out) const {
        std::size_t errors = 0;
        for (const SFinding& finding : m_findings)
            if (finding.severity == ESeverity::Error) ++errors;
        WriteFindings(m_findings, m_options.format, m_options.header, out, m_toTerminal);
        // Machine-readable findings carry no summary: a reader counts them.
        if (m_options.format != EFormat::Table) return errors == 0 ? 0 : 1;
        const std::size_t warnings = m_findings.size() - errors;
        const auto count = [](std::size_t n, const char* what) {
            return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
        };
        out << Printable(m_options.library) << ": " << count(errors, "error") << ", "
            << count(warnings, "warning") << "\n";
        return errors == 0 ? 0 : 1;
    }

    const SOptions& m_options;
    std::ostream& m_err;
    bool m_toTerminal;
    bool m_onServer;
    CFindings m_findings;
    std::vector<SDataSourceName> m_dataSources;
};

}  // namespace

int RunCheck(const SOptions& options, std::ostream& out, std::ostream& err, bool toTerminal) {
    try {
        return CLibraryCheck(options, err, toTerminal).Run(out);
    } catch (const std::exception& e) {
        err << "ffsearch: cannot check: " << Printable(e.what()) << "\n";
    }
    return 2;
}

SLibrarySources LibrarySources(const SOptions& options, const CCentralLibrary& library) {
    SLibrarySources sources;
    sources.files = {options.library, SearchDatabasePath(options)};
    if (!options.configurationFile.empty()) sources.files.push_back(options.configurationFile);
    for (const SPartition& partition : ListPartitions(library.Catalog(), library.Scheme(), kPartsPartitions))
        if (!partition.file.empty()) sources.files.push_back(partition.file);
    const CSymbolPartitionFolders folders(options);
    if (folders.Known())
        for (const SPartition& partition :
             ListPartitions(library.Catalog(), library.Scheme(), kSymbolPartitions))
            sources.symbolFolders.push_back(folders.Of(partition.name));
    return sources;
}

std::string SymbolLibsFolder(const std::string& libraryFile) {
    SOptions options;
    options.library = libraryFile;
    return CSymbolPartitionFolders(options).Of("");
}

std::vector<SDataSourceName> WarnOfLibrary(const SOptions& options, const CCentralLibrary& library,
                                           CWarningLog& log, std::ostream& err, bool* warned) {
    CFindings findings;
    std::vector<SDataSourceName> unsearchable;
    // A search (show searches too) opens each parts database right after: it takes the connection
    // that the check used.
    const bool park = options.command == ECommand::Search || options.command == ECommand::Show;
    // A library on a server has no files to look at: the platform logs what fails there.
    const bool onServer = ffsplatform::IsServerLocation(options.library);
    for (const SPartition& partition : ListPartitions(library.Catalog(), library.Scheme(), kPartsPartitions))
        if (!onServer && !CheckPartsFile(partition, options.library, false, findings, nullptr, park))
            unsearchable.push_back({CCentralLibrary::kPartsType, partition.name});
    CheckCatalog(library.Catalog(), *library.Scheme(), options.library, false, findings);
    // A symbol partition without its folder is registered all the same and finds nothing.
    const CSymbolPartitionFolders folders(options);
    for (const SPartition& partition :
         ListPartitions(library.Catalog(), library.Scheme(), kSymbolPartitions)) {
        if (!folders.Known()) {
            findings.push_back(CSymbolPartitionFolders::Unknown(options, partition.name, ESeverity::Warning));
            unsearchable.push_back({CCentralLibrary::kSymbolsType, partition.name});
            continue;
        }
        const std::string partitionFolder = folders.Of(partition.name);
        boost::system::error_code error;
        if (boost::filesystem::is_directory(partitionFolder, error)) continue;
        findings.push_back({ESeverity::Warning, partitionFolder, 0,
                            "the folder of symbol partition '" + partition.name + "' is missing"});
        unsearchable.push_back({CCentralLibrary::kSymbolsType, partition.name});
    }
    const std::size_t before = findings.size();
    if (!ffsplatform::IsServerLocation(SearchDatabasePath(options)))
        CheckSearchDatabase(SearchDatabasePath(options), options.table, findings);
    const bool searchDatabaseReported = findings.size() != before;
    if (!options.configurationFile.empty()) CheckConfigurationFile(options.configurationFile, library.Names(), findings);
    WriteWarnings(findings, err);
    if (warned != nullptr) *warned = !findings.empty();
    log.Release(searchDatabaseReported);
    return unsearchable;
}

}  // namespace ffsearch
