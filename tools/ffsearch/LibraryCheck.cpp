#include "tools/ffsearch/LibraryCheck.h"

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
#include <ffsearch/host/libdb/CLibSchemePartition.h>
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/CPartsDBPI.h>
#include <ffsearch/rules/PartitionNames.h>

namespace ffsearch {
namespace {

constexpr int kPartsPartitions = 7;
constexpr int kSymbolPartitions = 13;
// The partition that the providers never register.
const char* const kSystemPartition = "HOLMARQSYS";

using ESeverity = SFinding::ESeverity;

// SPartition is one listed partition as the providers register it: its name and, for a parts
// partition, its database file (empty when the library records none).
struct SPartition {
    std::string name;
    std::string file;
};

// CLibraryPartitions lists the partitions of one scheme of an open library.
class CLibraryPartitions final {
public:
    explicit CLibraryPartitions(const std::string& libraryFile) : m_server(nullptr) {
        m_open = m_server.Init() == 0 && m_server.Load(libraryFile.c_str(), 1) == 0;
    }

    bool IsOpen() const { return m_open; }
    CLibServer& Server() { return m_server; }

    // Resolve gives the scheme that `schemeName` names, as the providers resolve it, and whether the
    // library has it.
    bool Resolve(const std::string& schemeName, std::string& scheme) {
        CLibSchemePartition schemes(&m_server);
        schemes.m_partitionType = kPartsPartitions;
        scheme = FreeFormSearch::Utils::CheckSearchSchemeName(schemes, schemeName);
        CStringArray partitions;
        return schemes.GetSchemePartitionListByType(scheme.c_str(), &partitions) == 0;
    }

    std::vector<SPartition> List(const std::string& scheme, int type) {
        CLibSchemePartition schemes(&m_server);
        schemes.m_partitionType = type;
        CStringArray listed;
        schemes.GetSchemePartitionListByType(scheme.c_str(), &listed);
        std::vector<SPartition> partitions;
        // A name listed twice is one data source of the providers, on one file; it is checked once.
        std::set<std::string> seen;
        for (int i = 0; i < listed.GetSize(); ++i) {
            SPartition partition{std::string(listed[i]), std::string()};
            if (type == kPartsPartitions) {
                FreeFormSearch::Utils::FixPDBPartitionName(partition.name);
                CString file;
                if (schemes.GetFullPartitionName(partition.name.c_str(), &file) == 0) partition.file = file;
            } else {
                FreeFormSearch::Utils::FixPartitionName(partition.name);
            }
            if (partition.name != kSystemPartition && seen.insert(partition.name).second)
                partitions.push_back(partition);
        }
        return partitions;
    }

private:
    CLibServer m_server;
    bool m_open = false;
};

std::string PartsSubject(const SPartition& partition) {
    return "the parts database of partition '" + partition.name + "'";
}

// CheckPartsFile checks the file of a listed parts partition; true when it can be searched.
bool CheckPartsFile(const SPartition& partition, const std::string& libraryFile, bool thorough,
                    CFindings& findings) {
    if (partition.file.empty()) {
        findings.push_back({ESeverity::Error, libraryFile, 0,
                            "partition '" + partition.name + "' records no parts database file"});
        return false;
    }
    return CheckDatabaseShape(partition.file, EDatabaseKind::PartsDatabase, PartsSubject(partition), thorough,
                              findings);
}

std::string FolderOf(const std::string& file) {
    const auto slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// CMapBuilder hands a map read by the check to the symbol names cache, so that symbol names are
// resolved exactly as a search resolves them.
class CMapBuilder final : public FreeFormSearch::ISymbolNamesCacheBuilder {
public:
    explicit CMapBuilder(FreeFormSearch::SymbolNamesMap map) : m_map(std::move(map)) {}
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
        : m_options(options), m_err(err), m_toTerminal(toTerminal) {}

    // Run gives the exit status.
    int Run(std::ostream& out) {
        const std::string& library = m_options.library;
        std::string reason;
        if (!CheckReadableFile(library, reason))
            return CannotCheck("the central library '" + library + "' is " + reason);
        if (!m_options.searchDatabase.empty() && !CheckReadableFile(m_options.searchDatabase, reason))
            return CannotCheck("the search database '" + m_options.searchDatabase + "' is " + reason);
        if (!m_options.configurationFile.empty() && !CheckReadableFile(m_options.configurationFile, reason))
            return CannotCheck("the configuration file '" + m_options.configurationFile + "' is " + reason);

        if (CheckDatabaseShape(library, EDatabaseKind::CentralLibrary, "the central library", true,
                               m_findings)) {
            CLibraryPartitions partitions(library);
            std::string scheme;
            if (!partitions.IsOpen()) {
                m_findings.push_back({ESeverity::Error, library, 0, "the central library does not open"});
            } else if (!partitions.Resolve(m_options.scheme, scheme)) {
                // A scheme asked for by name is the user's mistake; a default that is not there, the
                // library's.
                if (!m_options.scheme.empty() && !SearchPlugin::EqualsNoCase(m_options.scheme, "(Default)"))
                    return CannotCheck("the central library '" + library + "' has no search scheme '" +
                                       m_options.scheme + "'");
                m_findings.push_back(
                    {ESeverity::Error, library, 0, "the central library has no default search scheme"});
            } else {
                CheckPartitions(partitions, scheme);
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

    void CheckPartitions(CLibraryPartitions& partitions, const std::string& scheme) {
        std::vector<SPartSymbols> parts;
        for (const SPartition& partition : partitions.List(scheme, kPartsPartitions)) {
            std::string reason;
            if (!partition.file.empty() && CheckReadableFile(partition.file, reason))
                m_dataSources.push_back({CCentralLibrary::kPartsType, partition.name});
            if (CheckPartsFile(partition, m_options.library, true, m_findings))
                ReadParts(partitions.Server(), partition, parts);
        }
        CheckRepeatedParts(parts);

        FreeFormSearch::SymbolNamesMap symbols;
        if (CheckSearchDatabase(SearchDatabasePath(m_options), m_options.table, m_findings, &symbols))
            CheckSymbolNames(parts, std::move(symbols));

        const std::string folder = FolderOf(m_options.library) + "SymbolLibs";
        for (const SPartition& partition : partitions.List(scheme, kSymbolPartitions)) {
            m_dataSources.push_back({CCentralLibrary::kSymbolsType, partition.name});
            CheckSymbolPartition(partition.name.empty() ? folder : folder + "/" + partition.name,
                                 partition.name, m_findings);
        }
    }

    void ReadParts(CLibServer& server, const SPartition& partition, std::vector<SPartSymbols>& parts) {
        CPartsDBPI database;
        CStringArray numbers;
        if (database.Init(partition.file.c_str(), nullptr, 1, 1) == 0 ||
            database.GetAllPartNumbers(numbers) == 0) {
            m_findings.push_back(
                {ESeverity::Error, partition.file, 0, PartsSubject(partition) + " cannot be read"});
            return;
        }
        CLibPart libraryPart(&server, nullptr);
        for (int i = 0; i < numbers.GetSize(); ++i) {
            SPartSymbols part{std::string(numbers[i]), partition.name, partition.file, {}, {}};
            CString text;
            if (database.GetDefaultSymbolNameForPart(part.partNumber.c_str(), text) != 0)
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
        std::map<std::string, const SPartSymbols*> first;
        for (const SPartSymbols& part : parts) {
            const auto found = first.emplace(part.partNumber, &part);
            if (found.second) continue;
            const SPartSymbols& earlier = *found.first->second;
            m_findings.push_back({ESeverity::Error, part.partsFile, 0,
                                  "part number '" + part.partNumber + "' is repeated (also in partition '" +
                                      earlier.partition + "')"});
        }
    }

    void CheckSymbolNames(const std::vector<SPartSymbols>& parts, FreeFormSearch::SymbolNamesMap symbols) {
        FreeFormSearch::SymbolNamesCache cache;
        const std::string key = "ffsearch check::" + SearchDatabasePath(m_options) + "::" + m_options.table;
        cache.Build(std::make_shared<CMapBuilder>(std::move(symbols)), key);
        FreeFormSearch::SymbolNamesCache::PurgeCache(key);
        const auto unknown = [&](const std::string& name) {
            return !name.empty() && cache.GetSymbols(name).empty();
        };
        for (const SPartSymbols& part : parts) {
            const std::string of = "part '" + part.partNumber + "' of partition '" + part.partition + "'";
            if (unknown(part.defaultSymbol))
                m_findings.push_back({ESeverity::Error, part.partsFile, 0,
                                      of + " has the default symbol '" + part.defaultSymbol +
                                          "', which the search database does not know"});
            for (const std::string& symbol : part.symbols)
                if (unknown(symbol))
                    m_findings.push_back(
                        {ESeverity::Error, m_options.library, 0,
                         of + " names the symbol '" + symbol + "', which the search database does not know"});
        }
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

std::vector<SDataSourceName> WarnOfLibrary(const SOptions& options, const CCentralLibrary& library,
                                           CWarningLog& log, std::ostream& err) {
    CFindings findings;
    std::vector<SDataSourceName> unsearchable;
    CLibraryPartitions partitions(options.library);
    std::string scheme;
    if (partitions.IsOpen() && partitions.Resolve(options.scheme, scheme))
        for (const SPartition& partition : partitions.List(scheme, kPartsPartitions))
            if (!CheckPartsFile(partition, options.library, false, findings))
                unsearchable.push_back({CCentralLibrary::kPartsType, partition.name});
    const std::size_t before = findings.size();
    CheckSearchDatabase(SearchDatabasePath(options), options.table, findings);
    const bool searchDatabaseReported = findings.size() != before;
    if (!options.configurationFile.empty()) {
        std::vector<SDataSourceName> dataSources;
        for (const auto& dataSource : library.DataSources())
            dataSources.push_back({dataSource->GetTypeName(), dataSource->GetName()});
        CheckConfigurationFile(options.configurationFile, dataSources, findings);
    }
    WriteWarnings(findings, err);
    log.Release(searchDatabaseReported);
    return unsearchable;
}

}  // namespace ffsearch
