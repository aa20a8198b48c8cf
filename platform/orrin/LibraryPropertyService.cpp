/*
 * Answers questions about library properties from a table of rules that is filled once, in the
 * constructor, and never changed afterwards. The rules come from the property_rules table of a
 * library file, or from the rules that a server library already holds. CreateInterface gives out a
 * Manager, and its GetProperty gives out Property objects. Callers get raw handles, while the
 * service owns the managers and a manager owns its properties until they are released or the owner
 * goes. All managers share the one constant table, so the mutexes guard only the maps of handles.
 */
#include <sqlite3.h>

#include <cstdint>
#include <utility>

#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/libdb/SqliteLibraryStore.h>
#include <ffsearch/host/orrin/ICommonPropertyManager.h>
#include <ffsearch/host/orrin/LibraryPropertyService.h>
#include <ffsearch/host/sqlite/ReadOnlyDatabase.h>
#include "platform/libdb/CLibServerImpl.h"

namespace Orrin {
namespace {

// Rules holds the answers for one property; a default Rules is the answer for an unknown one.
struct Rules {
    std::string text;
    unsigned char storageType = 0;
    bool ignoreNotation = false;
    bool transferredFromPDB = false;
};

// Property holds its own copy of the rules, so its answers do not depend on the table.
class Property final : public ICommonPropertyInfo {
public:
    explicit Property(Rules rules) : m_rules(std::move(rules)) {}

    // For an unknown property the caller's text is left untouched rather than emptied.
    void GetText(std::string& text) override {
        if (!m_rules.text.empty()) text = m_rules.text;
    }
    bool IsTransferredFromPDB() override { return m_rules.transferredFromPDB; }
    unsigned char GetStorageType() override { return m_rules.storageType; }
    bool IgnoreNotation() override { return m_rules.ignoreNotation; }

private:
    Rules m_rules;
};

// Values outside a byte become 0 instead of being cut to their low bits: 255 stays 255, but 257
// gives 0, not 1.
unsigned char StorageCode(sqlite3_int64 value) {
    return (value < 0 || value > 255) ? 0 : static_cast<unsigned char>(value);
}

}  // namespace

struct LibraryPropertyService::Table {
    std::map<std::string, Rules, SearchPlugin::SCaseInsensitiveComparer> rules;
};

class LibraryPropertyService::Manager final : public ICommonPropertyManager {
public:
    explicit Manager(std::shared_ptr<const Table> table) : m_table(std::move(table)) {}

    // The result is never null: an unknown name gets a property with default Rules. Two calls with
    // one name give two separate handles, each with its own release.
    ICommonPropertyInfo* GetProperty(const std::string& name) override {
        const auto found = m_table->rules.find(name);
        auto property = std::make_unique<Property>(found == m_table->rules.end() ? Rules{} : found->second);
        ICommonPropertyInfo* handle = property.get();
        std::lock_guard<std::mutex> lock(m_access);
        m_properties.emplace(handle, std::move(property));
        return handle;
    }

    // Erasing the map entry destroys the property. A pointer that is not in the map, null
    // included, changes nothing.
    void ReleaseProperty(ICommonPropertyInfo* property) override {
        std::lock_guard<std::mutex> lock(m_access);
        m_properties.erase(property);
    }

private:
    std::shared_ptr<const Table> m_table;
    std::mutex m_access;
    std::map<ICommonPropertyInfo*, std::unique_ptr<Property>> m_properties;
};

namespace {

// LoadRules reads the whole table; any failure on the way leaves a table that knows no property, so
// that a damaged file never answers from half its rows.
void LoadRules(sqlite3* db, std::map<std::string, Rules, SearchPlugin::SCaseInsensitiveComparer>& rules) {
    if (db == nullptr) return;
    sqlite3_stmt* statement = nullptr;
    const char* sql = "SELECT name, storage_type, ignore_notation, transferred_from_pdb FROM property_rules";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            if (sqlite3_column_type(statement, 0) == SQLITE_NULL) continue;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            if (text == nullptr || *text == '\0') continue;
            Rules row;
            row.text = text;  // a library text ends at its first NUL
            row.storageType = StorageCode(sqlite3_column_int64(statement, 1));
            row.ignoreNotation = sqlite3_column_int64(statement, 2) != 0;
            row.transferredFromPDB = sqlite3_column_int64(statement, 3) != 0;
            std::string key = row.text;
            // The map ignores case and emplace keeps what is there, so of the rows "Value" and
            // "VALUE" the first one read wins.
            rules.emplace(std::move(key), std::move(row));
        }
        if (step != SQLITE_DONE) rules.clear();
    }
    // This also runs when the prepare failed, where the statement is null and sqlite3_finalize
    // does nothing.
    sqlite3_finalize(statement);
}

}  // namespace

LibraryPropertyService::LibraryPropertyService(const std::string& libraryFile) {
    auto table = std::make_shared<Table>();
    sqlite3* db = ffsplatform::OpenReadOnlyDatabase(libraryFile, nullptr);
    LoadRules(db, table->rules);
    // The rules are copies, so the connection can close at once. With a null connection LoadRules
    // adds nothing and sqlite3_close does nothing, which leaves a service that knows no property.
    sqlite3_close(db);
    m_table = std::move(table);
}

LibraryPropertyService::LibraryPropertyService(const CLibServer& server) {
    auto table = std::make_shared<Table>();
    const CLibServer::Impl* library = server.GetImpl();
    if (library != nullptr && library->remote) {
        // A library on a server read its rules with its catalog, as the file's rows are read here.
        for (const ffsplatform::ServerLibrary::SPropertyRule& rule : library->remote->PropertyRules()) {
            // Unnamed rules are skipped, as LoadRules does with rows of a file.
            if (rule.name.empty()) continue;
            Rules row;
            row.text = rule.name;
            row.storageType = StorageCode(rule.storageType);
            row.ignoreNotation = rule.ignoreNotation != 0;
            row.transferredFromPDB = rule.transferredFromPdb != 0;
            table->rules.emplace(rule.name, std::move(row));
        }
    }
    // A null connection returns from LoadRules at once and so leaves the rules gathered above in
    // place.
    LoadRules(ffsplatform::LibraryConnection(server), table->rules);
    m_table = std::move(table);
}

// Defined here because destroying the owned managers needs the complete Manager type.
LibraryPropertyService::~LibraryPropertyService() = default;

IInterface* LibraryPropertyService::CreateInterface() {
    auto manager = std::make_unique<Manager>(m_table);
    IInterface* handle = manager.get();
    std::lock_guard<std::mutex> lock(m_access);
    m_instances.emplace(handle, std::move(manager));
    return handle;
}

// An instance that is unknown or already released is ignored. Releasing a manager also destroys
// the properties it still holds, so their handles end with it.
void LibraryPropertyService::ReleaseInterface(IInterface* instance) {
    // Declared outside the locked block, so that the manager is destroyed after the lock is given
    // up and other callers need not wait for it.
    std::unique_ptr<Manager> released;
    {
        std::lock_guard<std::mutex> lock(m_access);
        const auto it = m_instances.find(instance);
        if (it == m_instances.end()) return;
        released = std::move(it->second);
        m_instances.erase(it);
    }
}

}  // namespace Orrin
