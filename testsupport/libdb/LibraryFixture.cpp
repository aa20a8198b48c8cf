/*
 * Collects the description of a library in memory and turns it into SQL scripts, from which SQLite
 * files are made. The Add calls only fill vectors and maps; the disk is first touched in Write,
 * which makes one parts file per distinct file name and then the library file. Ids are not stored
 * but derived from vector positions, so the order of the Add calls decides them. Parts are filed
 * under the database file name of their partition, so a partition must be added before its parts,
 * and partitions with the same file share them.
 */
#include "testsupport/libdb/LibraryFixture.h"

#include <boost/filesystem.hpp>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "testsupport/SqliteFile.h"
#include "testsupport/libdb/LibrarySchemas.h"

namespace ffstest {
namespace {

// An unset value becomes the bare keyword NULL, while a set but empty text becomes the literal '',
// so the two stay distinct in the file.
std::string Optional(const std::optional<std::string>& text) {
    return text ? LibraryFixture::SqlQuote(*text) : "NULL";
}

std::string Optional(const std::optional<int>& number) {
    return number ? std::to_string(*number) : "NULL";
}

// ListRows gives the INSERT statements of one ordered list of texts.
std::string ListRows(const char* table, const std::string& quotedPart,
                     const std::vector<std::string>& items) {
    // `quotedPart` goes in as it is, so the caller must quote it first; the items are quoted here.
    // The index keeps their order: part 'P' with items A and B gives the rows ('P',0,'A') and
    // ('P',1,'B').
    std::string sql;
    for (size_t i = 0; i < items.size(); ++i)
        sql += std::string("INSERT INTO ") + table + " VALUES(" + quotedPart + "," + std::to_string(i) + "," +
               LibraryFixture::SqlQuote(items[i]) + ");\n";
    return sql;
}

}  // namespace

LibraryFixture& LibraryFixture::AddScheme(const std::string& name, bool isDefault) {
    for (Scheme& scheme : m_schemes) {
        if (scheme.name == name) {
            scheme.isDefault = isDefault;
            return *this;
        }
    }
    m_schemes.push_back(Scheme{name, isDefault, {}});
    return *this;
}

LibraryFixture& LibraryFixture::AddPartition(const std::string& scheme, const LibPartition& partition) {
    Scheme* target = nullptr;
    for (Scheme& candidate : m_schemes)
        if (candidate.name == scheme) target = &candidate;
    if (target == nullptr) {
        // Growing the vector can move its elements, so the pointer is taken only after the new
        // scheme is in place.
        m_schemes.push_back(Scheme{scheme, false, {}});
        target = &m_schemes.back();
    }
    // The size before the push_back below is the index that the new partition gets. An index stays
    // valid when m_partitions grows, which a pointer would not.
    target->partitions.push_back(m_partitions.size());
    m_partitions.push_back(partition);
    return *this;
}

LibraryFixture& LibraryFixture::AddPartsPartition(const std::string& scheme, const std::string& name) {
    LibPartition partition;
    partition.name = name;
    return AddPartition(scheme, partition);
}

LibraryFixture& LibraryFixture::AddSymbolPartition(const std::string& scheme, const std::string& name,
                                                   const std::string& listedAs) {
    LibPartition partition;
    partition.name = name;
    partition.type = kSymbolPartition;
    partition.listedAs = listedAs;
    return AddPartition(scheme, partition);
}

LibraryFixture& LibraryFixture::AddPart(const std::string& partition, const std::string& partNumber,
                                        const LibPartData& data) {
    const LibPartition* target = FindPartition(partition);
    // Only the first partition of that name counts: if it is a symbol partition, the call throws
    // even when a parts partition of the same name follows.
    if (target == nullptr || target->type != kPartsPartition)
        throw std::invalid_argument("AddPart: no parts partition named " + partition);
    m_partsByFile[FileName(*target)].push_back(Part{partNumber, data});
    // With inLibrary false, library data that an earlier call stored for the same part number
    // stays in place.
    if (data.inLibrary) m_libraryParts[partNumber] = data;
    return *this;
}

LibraryFixture& LibraryFixture::AddPropertyRule(const std::string& name, int storageType, bool ignoreNotation,
                                                bool transferredFromPdb) {
    m_rules.push_back(PropertyRule{name, storageType, ignoreNotation, transferredFromPdb});
    return *this;
}

LibraryFixture& LibraryFixture::OmitPropertyRules() {
    m_omitRules = true;
    return *this;
}

std::string LibraryFixture::Write(const std::string& folder, const std::string& libraryFileName) const {
    namespace fs = boost::filesystem;
    fs::create_directories(folder);
    const auto makeFile = [&](const std::string& file, const std::string& sql) {
        const fs::path path = fs::path(file).is_absolute() ? fs::path(file) : fs::path(folder) / file;
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
        boost::system::error_code ignored;
        // The old file goes first so that the script starts without its content. For remove, a
        // file that does not exist is no error.
        fs::remove(path, ignored);
        MakeSqliteFile(path.string(), sql);
        return path.string();
    };
    // Partitions that share a file get it once; its parts are those of the file.
    std::set<std::string> written;
    for (const LibPartition& partition : m_partitions) {
        // This test comes before the name is noted in `written`, so a partition with writeFile
        // false does not keep another one that shares its file from having it written.
        if (partition.type != kPartsPartition || !partition.writeFile) continue;
        if (!written.insert(FileName(partition)).second) continue;
        makeFile(FileName(partition), PartsDatabaseSql(partition));
    }
    return makeFile(libraryFileName, LibrarySql());
}

std::string LibraryFixture::LibrarySql() const {
    // One transaction around the whole script spares SQLite a commit to disk for each INSERT.
    std::string sql = "BEGIN;\n";
    sql += kCentralLibrarySchema;
    // The rules table is optional in the format; the schema has it, so a library without it drops it.
    if (m_omitRules) sql += "DROP TABLE property_rules;\n";
    for (size_t s = 0; s < m_schemes.size(); ++s)
        sql += "INSERT INTO lib_schemes VALUES(" + std::to_string(s + 1) + "," + SqlQuote(m_schemes[s].name) +
               "," + (m_schemes[s].isDefault ? "1" : "0") + ");\n";
    for (size_t p = 0; p < m_partitions.size(); ++p) {
        const LibPartition& partition = m_partitions[p];
        // A symbol partition gets NULL here, even if its `file` is set.
        const std::string file = partition.type == kPartsPartition ? SqlQuote(FileName(partition)) : "NULL";
        sql += "INSERT INTO lib_partitions VALUES(" + std::to_string(p + 1) + "," + SqlQuote(partition.name) +
               "," + std::to_string(partition.type) + "," + SqlQuote(ListedName(partition)) + "," + file +
               ");\n";
    }
    // Positions in a scheme count from 0 but ids from 1, hence the + 1 on both ids. If the second
    // scheme holds the indexes 0 and 2, its rows are (2,0,1) and (2,1,3).
    for (size_t s = 0; s < m_schemes.size(); ++s)
        for (size_t i = 0; i < m_schemes[s].partitions.size(); ++i)
            sql += "INSERT INTO lib_scheme_partitions VALUES(" + std::to_string(s + 1) + "," +
                   std::to_string(i) + "," + std::to_string(m_schemes[s].partitions[i] + 1) + ");\n";
    // The map yields the parts sorted by part number, not in the order of the AddPart calls,
    // unlike the rows of a parts database.
    for (const auto& [partNumber, data] : m_libraryParts) {
        const std::string part = SqlQuote(partNumber);
        sql += "INSERT INTO lib_parts VALUES(" + part + "," + Optional(data.label) + "," +
               Optional(data.name) + "," + Optional(data.type) + "," + Optional(data.description) + "," +
               Optional(data.timestamp) + ");\n";
        sql += ListRows("lib_part_cells", part, data.cells);
        sql += ListRows("lib_part_symbols", part, data.symbols);
        sql += ListRows("lib_part_models", part, data.models);
        sql += ListRows("lib_part_reuse_blocks", part, data.reuseBlocks);
    }
    // Without the table an INSERT would fail, so rules that were added are left out together with
    // it.
    for (const PropertyRule& rule : m_rules)
        if (!m_omitRules)
            sql += "INSERT INTO property_rules VALUES(" + SqlQuote(rule.name) + "," +
                   std::to_string(rule.storageType) + "," + (rule.ignoreNotation ? "1" : "0") + "," +
                   (rule.transferredFromPdb ? "1" : "0") + ");\n";
    return sql + "COMMIT;\n";
}

std::string LibraryFixture::PartsDatabaseSql(const std::string& partition) const {
    const LibPartition* target = FindPartition(partition);
    if (target == nullptr) throw std::invalid_argument("PartsDatabaseSql: no partition named " + partition);
    return PartsDatabaseSql(*target);
}

std::string LibraryFixture::PartsDatabaseSql(const LibPartition& partition) const {
    std::string sql = "BEGIN;\n";
    sql += kPartsDatabaseSchema;
    // The lookup goes by file, so the script also holds parts added through another partition with
    // the same file. A file without parts still gets its schema.
    const auto found = m_partsByFile.find(FileName(partition));
    if (found == m_partsByFile.end()) return sql + "COMMIT;\n";
    // An empty list writes no rows of its own, just like an unset one, so the flag in pdb_parts is
    // what tells them apart: unset gates give 0, an empty gates list gives 1.
    const auto flag = [](bool present) { return present ? "1" : "0"; };
    int id = 0;
    for (const Part& item : found->second) {
        const LibPartData& d = item.data;
        const std::string part = SqlQuote(item.partNumber);
        sql += "INSERT INTO pdb_parts VALUES(" + std::to_string(++id) + "," + part + "," +
               Optional(d.defaultSymbol) + "," + Optional(d.topCell) + "," + Optional(d.bottomCell) + "," +
               Optional(d.refDesPrefix) + "," + Optional(d.height) + "," + Optional(d.undersideSpace) + "," +
               flag(d.alternateCells.has_value()) + "," + flag(d.gates.has_value()) + "," +
               flag(d.symbolGates.has_value()) + "," + flag(d.pins.has_value()) + "," +
               flag(d.properties.has_value()) + ");\n";
        if (d.alternateCells) sql += ListRows("pdb_alternate_cells", part, *d.alternateCells);
        if (d.gates) sql += ListRows("pdb_gates", part, *d.gates);
        if (d.symbolGates)
            for (size_t i = 0; i < d.symbolGates->size(); ++i)
                sql += "INSERT INTO pdb_symbol_gates VALUES(" + part + "," + std::to_string(i) + "," +
                       SqlQuote((*d.symbolGates)[i].symbol) + "," + SqlQuote((*d.symbolGates)[i].gate) +
                       ");\n";
        if (d.pins)
            for (size_t i = 0; i < d.pins->size(); ++i)
                sql += "INSERT INTO pdb_pins VALUES(" + part + "," + std::to_string(i) + "," +
                       SqlQuote((*d.pins)[i].number) + "," + SqlQuote((*d.pins)[i].type) + ");\n";
        if (d.properties)
            for (size_t i = 0; i < d.properties->size(); ++i)
                sql += "INSERT INTO pdb_properties VALUES(" + part + "," + std::to_string(i) + "," +
                       SqlQuote((*d.properties)[i].name) + "," + SqlQuote((*d.properties)[i].value) + "," +
                       std::to_string((*d.properties)[i].flags) + ");\n";
    }
    return sql + "COMMIT;\n";
}

std::string LibraryFixture::LibrarySchemaSql() {
    return kCentralLibrarySchema;
}

std::string LibraryFixture::PartsDatabaseSchemaSql() {
    return kPartsDatabaseSchema;
}

std::string LibraryFixture::SqlQuote(const std::string& text) {
    // A NUL cannot stand in SQL text, so such a text goes in as a hex blob cast to text.
    if (text.find('\0') != std::string::npos) {
        std::string hex = "CAST(X'";
        // Room for two hex digits and the terminating NUL of one byte.
        char byte[3];
        // The loop variable must be unsigned: as a negative char, the byte 0x80 would print as
        // FFFFFF80 and be cut to FF by the buffer size.
        for (unsigned char c : text) {
            std::snprintf(byte, sizeof byte, "%02X", c);
            hex += byte;
        }
        return hex + "' AS TEXT)";
    }
    std::string quoted = "'";
    for (char c : text) {
        // Doubling the single quote is the one escape an SQL text literal needs; a backslash has
        // no special meaning there.
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

// Gives the first match in the order of adding, or null. The pointer goes into m_partitions, so it
// holds only until the next partition is added.
const LibPartition* LibraryFixture::FindPartition(const std::string& name) const {
    for (const LibPartition& partition : m_partitions)
        if (partition.name == name) return &partition;
    return nullptr;
}

std::string LibraryFixture::ListedName(const LibPartition& partition) {
    // An explicit listed name is used unchanged, without an added ".pdb". It affects only the
    // listing, never which file is written.
    if (!partition.listedAs.empty()) return partition.listedAs;
    return partition.type == kPartsPartition ? partition.name + ".pdb" : partition.name;
}

// The result is also the key of m_partsByFile, so storing and looking up parts must both go
// through this function.
std::string LibraryFixture::FileName(const LibPartition& partition) {
    return partition.file.empty() ? partition.name + ".pdb" : partition.file;
}

}  // namespace ffstest
