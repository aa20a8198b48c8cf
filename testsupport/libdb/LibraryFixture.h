#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <ffsearch/host/libdb/LibraryFormat.h>

namespace ffstest {

// Partition types of the central library.
constexpr int kPartsPartition = LibraryFormat::kPartsPartition;
constexpr int kSymbolPartition = LibraryFormat::kSymbolPartition;

// LibPin, LibSymbolGate and LibProperty are list items of a part's parts database data.
struct LibPin {
    std::string number;
    std::string type;
};
struct LibSymbolGate {
    std::string symbol;
    std::string gate;
};
struct LibProperty {
    std::string name;
    std::string value;
    int flags = 0;
};

// LibPartData is everything known of one part. An unset optional is an absent datum (its query
// fails); a set optional list may be empty (its query succeeds with no items). The library lists
// (cells, symbols, models, reuse blocks) are simply empty when the part has none.
struct LibPartData {
    // Library data, read by CLibPart. Written to the central library unless inLibrary is false.
    bool inLibrary = true;
    std::optional<std::string> label;
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> description;
    std::optional<int> timestamp;
    std::vector<std::string> cells;
    std::vector<std::string> symbols;
    std::vector<std::string> models;
    std::vector<std::string> reuseBlocks;

    // Parts database data, read by CPartsDBPI from the partition's database file.
    std::optional<std::string> defaultSymbol;
    std::optional<std::string> topCell;
    std::optional<std::string> bottomCell;
    std::optional<std::string> refDesPrefix;
    std::optional<int> height;
    std::optional<int> undersideSpace;
    std::optional<std::vector<std::string>> alternateCells;
    std::optional<std::vector<std::string>> gates;
    std::optional<std::vector<LibSymbolGate>> symbolGates;
    std::optional<std::vector<LibPin>> pins;
    std::optional<std::vector<LibProperty>> properties;
};

// LibPartition describes one partition of the central library.
struct LibPartition {
    // The bare partition name, under which GetFullPartitionName finds it.
    std::string name;
    int type = kPartsPartition;
    // The name the scheme lists; empty gives `name`, plus ".pdb" for a parts partition.
    std::string listedAs;
    // The parts database file as the library records it: relative to the library's folder or
    // absolute. Empty gives `name` + ".pdb" for a parts partition; unused for symbol partitions.
    std::string file;
    // False leaves the parts database file out of the folder (the library still records it).
    bool writeFile = true;
};

// LibraryFixture builds, for a test, a central library file and the parts database files of its
// parts partitions in one folder, in the format of docs/library-format.md, with the schemas of
// platform/libdb/schema/ (embedded at build time). Describe the library with the Add... operations
// (each returns *this for chaining), then call Write. Every text goes into the files as a properly
// quoted SQL literal, so any text (quotes, SQL fragments) is stored as it stands. Not thread-safe;
// one object per test.
class LibraryFixture {
public:
    // AddScheme adds a search scheme. `isDefault` makes it the library's default scheme (give it
    // to one scheme only). Adding an existing name only updates its default mark.
    LibraryFixture& AddScheme(const std::string& name, bool isDefault = false);

    // AddPartition adds a new partition and lists it, after the partitions listed before, in
    // `scheme` (added, not default, when it does not exist yet). The same name may be added more
    // than once (also with different listed names); each call makes a partition of its own.
    LibraryFixture& AddPartition(const std::string& scheme, const LibPartition& partition);
    // Shorthand: a parts partition `name` with the default listed name and file.
    LibraryFixture& AddPartsPartition(const std::string& scheme, const std::string& name);
    // Shorthand: a symbol partition `name`, listed as `listedAs` (empty: `name`).
    LibraryFixture& AddSymbolPartition(const std::string& scheme, const std::string& name,
                                       const std::string& listedAs = "");

    // AddPart adds a part to the parts database file of the first partition named `partition`
    // (which must have been added as a parts partition; parts keep the order of these calls)
    // and, unless data.inLibrary is false, its library data to the central library (a later
    // AddPart of the same part number replaces the library data).
    LibraryFixture& AddPart(const std::string& partition, const std::string& partNumber,
                            const LibPartData& data = {});

    // AddPropertyRule adds a row to the library's property_rules table.
    LibraryFixture& AddPropertyRule(const std::string& name, int storageType = 0, bool ignoreNotation = false,
                                    bool transferredFromPdb = false);
    // OmitPropertyRules leaves the property_rules table out of the library file.
    LibraryFixture& OmitPropertyRules();

    // Write creates `folder` if needed and writes the library file `libraryFileName` and the
    // parts database files into it (relative paths against `folder`); files already there are
    // replaced. Gives the path of the library file. Throws std::runtime_error on a failure.
    std::string Write(const std::string& folder, const std::string& libraryFileName = "library.db") const;

    // The SQL text of the library file and of a partition's parts database file as Write makes
    // them, for tests that build or alter files by hand.
    std::string LibrarySql() const;
    std::string PartsDatabaseSql(const std::string& partition) const;

    // The bare schemas (marker row included, no data).
    static std::string LibrarySchemaSql();
    static std::string PartsDatabaseSchemaSql();
    // SqlQuote gives `text` as an SQL text literal.
    static std::string SqlQuote(const std::string& text);

private:
    struct Scheme {
        std::string name;
        bool isDefault = false;
        std::vector<size_t> partitions;  // indexes into m_partitions
    };
    struct PropertyRule {
        std::string name;
        int storageType;
        bool ignoreNotation;
        bool transferredFromPdb;
    };
    struct Part {
        std::string partNumber;
        LibPartData data;
    };

    const LibPartition* FindPartition(const std::string& name) const;
    std::string PartsDatabaseSql(const LibPartition& partition) const;
    static std::string ListedName(const LibPartition& partition);
    static std::string FileName(const LibPartition& partition);

    std::vector<Scheme> m_schemes;
    std::vector<LibPartition> m_partitions;
    std::map<std::string, std::vector<Part>> m_partsByFile;  // by database file
    std::map<std::string, LibPartData> m_libraryParts;       // by part number
    std::vector<PropertyRule> m_rules;
    bool m_omitRules = false;
};

}  // namespace ffstest
