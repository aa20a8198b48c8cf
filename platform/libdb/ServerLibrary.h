#pragma once

// Private to the platform layer: not installed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pg/ServerConnection.h"
#include "platform/pg/ServerLocation.h"
#include <ffsearch/host/libdb/LibraryCatalog.h>

namespace ffsplatform {

/// ServerLibrary is a central library open on a PostgreSQL server: its location, its catalog (read
/// in one snapshot when it opens) and the sessions that the library part objects read through, kept
/// idle between them so that a search does not connect anew. Owned by its CLibServer; one thread at
/// a time, like the server.
class ServerLibrary final {
public:
    /// Open connects to the location that `text` names and reads the catalog; null, with the
    /// reason (naming the server, never a password) in `error`, for an unreadable location, a
    /// server fault, or a database that holds no central library of the version read here.
    static std::unique_ptr<ServerLibrary> Open(const std::string& text, std::string* error);

    const std::string& Text() const { return m_text; }
    /// Serial tells this open library from every other one of the process, even of the same
    /// location: its catalog's parts database names carry it, so that the parts searches it starts
    /// and the library part reads it serves meet in one snapshot (FindPartOrder).
    std::uint64_t Serial() const { return m_serial; }
    const ServerLocation& Location() const { return m_location; }
    const std::shared_ptr<const ILibraryCatalog>& Catalog() const { return m_catalog; }
    /// SPropertyRule is one row of the library's property rules, read with the catalog.
    struct SPropertyRule {
        std::string name;
        std::int64_t storageType, ignoreNotation, transferredFromPdb;
    };
    const std::vector<SPropertyRule>& PropertyRules() const { return m_rules; }

    /// TakeSession gives an idle session, or a new one; GiveBack keeps one that is not lost, outside
    /// any snapshot, for the next taker.
    std::unique_ptr<ServerConnection> TakeSession(std::string* error);
    void GiveBack(std::unique_ptr<ServerConnection> session);

private:
    std::string m_text;
    std::uint64_t m_serial = 0;
    ServerLocation m_location;
    std::shared_ptr<const ILibraryCatalog> m_catalog;
    std::vector<SPropertyRule> m_rules;
    std::vector<std::unique_ptr<ServerConnection>> m_idle;
};

/// The name of a parts database on a server, as the catalog gives it and CPartsDBPI::Init takes it:
/// the library's location text, '#', then the schema with '%' and '#' escaped as %25 and %23, then
/// for a `library` other than 0 (the ServerLibrary::Serial of the catalog), '#' and its digits.
std::string ServerPartsDatabaseName(const std::string& location, const std::string& schema,
                                    std::uint64_t library = 0);
/// SplitServerPartsDatabaseName reads such a name back (`library` 0 for a name without one); false
/// for anything else (a file path). It looks at the file system only for a text that has the form,
/// to see whether a descriptor is there.
bool SplitServerPartsDatabaseName(const std::string& name, std::string* location, std::string* schema,
                                  std::uint64_t* library = nullptr);

/// LogServerFault writes one line of a server's fault (its text names the server) to the host's log.
void LogServerFault(const std::string& message);

}  // namespace ffsplatform
