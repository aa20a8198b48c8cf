#pragma once

// Private to the platform layer: not installed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/libdb/ServerLibrary.h"
#include "platform/pg/ServerConnection.h"
#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/host/mfc/CString.h>

namespace ffsplatform {

// ServerPartOrder is the order of the parts of one search of a parts database on a server (the
// order its part numbers were given in) and the snapshot it reads, published for the library part
// objects of the same open library: they read the library's tables for the parts in that order, many
// parts a request, inside the same snapshot. `library` is the ServerLibrary::Serial of the open
// library whose catalog named the parts database (0: a name made without one). A window of the
// parts is read by the key ranges that its runs of parts next to each other in byte order (the
// tables' key order) make, and by the keys of its other parts. Immutable once published.
struct ServerPartOrder {
    std::string location;
    std::uint64_t library = 0;
    std::string snapshot;
    std::vector<std::string> parts;
    // The rank of each part in byte order; empty when the parts ascend (the rank is the position).
    std::vector<std::size_t> ranks;

    // Find gives the first position of `part`, or parts.size().
    std::size_t Find(std::string_view part) const;
};

// FindPartOrder gives the newest order still in use of a parts database of the open library
// `library` (a ServerLibrary::Serial) at `location` that holds `part`, or null: a search reads the
// library in its own snapshot, never in that of another library object's search. Thread-safe.
std::shared_ptr<const ServerPartOrder> FindPartOrder(const std::string& location, std::uint64_t library,
                                                     std::string_view part);

// ServerWindow is a window of parts as one statement reads them (defined where they are read).
struct ServerWindow;
// RangeStatements are the two statements that read windows: one for any window, one for a window
// that is one key range.
using RangeStatements = std::array<std::string, 2>;

// ServerPdbPart is what a parts database holds of one part, as the parts database getters give it:
// an unset value is NULL or an integer beyond int, a list is there only when its has_ flag says so.
struct ServerPdbPart {
    enum EText { kDefaultSymbol, kTopCell, kBottomCell, kRefDesPrefix };
    enum ENumber { kHeight, kUndersideSpace };
    enum EList { kAlternateCells, kGates, kSymbolGates, kPins, kProperties };
    std::string part;
    std::optional<std::string> texts[4];
    std::optional<int> numbers[2];
    bool has[5] = {};
    std::vector<std::string> alternateCells, gates, symbolGates, pinNumbers, pinTypes, names, values;
    std::vector<int> flags;
    // Whether the parts database holds the part: a window keeps every part of it.
    bool found = true;
    // The positions of each list's items while a window is assembled (EList), to put them in order.
    std::vector<std::int64_t> positions[5];
};

// ServerPartsDatabase reads one parts database (a schema) on a server for a CPartsDBPI. Its reads
// share one snapshot, begun by the first one after Open and ended when the object goes. Parts asked
// for in the order of AllPartNumbers come in windows of that order that grow to a bound, so that a
// search costs a request per window. One statement reads a window: it scans each table once over
// each key range of the window's runs of parts (ServerPartOrder) and looks its other parts up by
// key, and the rows are put together by part here; once windows have their largest size, the
// statement of the next one runs ahead (ServerAhead) while the search takes this one, so that
// memory holds two at most. A part outside the order is read by itself. A server fault (a lost
// connection, a timeout, a table changed) is logged once, naming the server, and fails this and
// every later read: the snapshot is gone.
class ServerPartsDatabase final {
public:
    // Open opens the parts database `name` (a ServerPartsDatabaseName) and checks its tables' shape;
    // null with the reason in `error`.
    static std::unique_ptr<ServerPartsDatabase> Open(const std::string& name, std::string* error);
    ~ServerPartsDatabase();

    // AllPartNumbers replaces the contents of `parts` by the part numbers in id order; false (and
    // empty) after a fault.
    bool AllPartNumbers(CStringArray& parts);
    // Part gives the part's data, or null for an unknown part or a fault. Valid until the next read.
    const ServerPdbPart* Part(const char* part);
    // GatesOfSymbol gives the gates of one symbol of the part, in order; false after a fault.
    bool GatesOfSymbol(const char* part, const char* symbol, std::vector<std::string>* gates);

private:
    ServerPartsDatabase() = default;
    bool Snapshot();
    // ReadWindow reads the parts of `window`, and sends the statement of those of `following`
    // (when any) ahead.
    bool ReadWindow(const ServerWindow& window, const ServerWindow& following);
    void Fault(const std::string& message);

    std::unique_ptr<ServerConnection> m_session;
    std::string m_location;
    std::uint64_t m_library = 0;
    std::string m_schema;
    RangeStatements m_rangeSql;
    bool m_begun = false;
    bool m_failed = false;
    std::string m_snapshot;
    std::shared_ptr<const ServerPartOrder> m_order;
    std::vector<ServerPdbPart> m_batch;
    std::size_t m_at = 0;
    // The position in m_order of m_batch[0] (SIZE_MAX: a part outside it).
    std::size_t m_start = SIZE_MAX;
    std::size_t m_window = 0;
    ServerAhead m_ahead;
};

// ServerLibPart is what the library holds of one part.
struct ServerLibPart {
    enum EText { kLabel, kName, kType, kDescription };
    enum EList { kCells, kSymbols, kModels, kBlocks };
    bool found = false;
    std::optional<std::string> texts[4];
    std::optional<int> timestamp;
    std::vector<std::string> lists[4];
    // The positions of each list's items while a window is assembled, to put them in order.
    std::vector<std::int64_t> positions[4];
};

// ServerLibraryParts reads the library part data of a library on a server for a CLibPart, in one
// snapshot from its first read until it goes: the snapshot of the parts search of the same open
// library whose order holds the first part asked for (FindPartOrder), or one of its own. Parts of
// such an order are read a window of parts a request, windows growing to a bound as the reads follow
// the order, as ServerPartsDatabase reads them (the next window of the largest size running
// ahead); any other part costs a request. Faults as ServerPartsDatabase.
class ServerLibraryParts final {
public:
    explicit ServerLibraryParts(std::shared_ptr<ServerLibrary> library) : m_library(std::move(library)) {}
    ~ServerLibraryParts();
    ServerLibraryParts(const ServerLibraryParts&) = delete;
    ServerLibraryParts& operator=(const ServerLibraryParts&) = delete;

    const ServerLibrary* Library() const { return m_library.get(); }
    // Part gives the part's data (found false for a part the library lacks), or null after a fault.
    const ServerLibPart* Part(const char* part);

private:
    // Read reads the parts of `window`, sending the statement of those of `following` (when any) ahead.
    bool Read(const ServerWindow& window, const ServerWindow& following);
    bool Snapshot(const ServerPartOrder* order);
    void Fault(const std::string& message);

    std::shared_ptr<ServerLibrary> m_library;
    std::unique_ptr<ServerConnection> m_session;
    bool m_begun = false;
    bool m_failed = false;
    std::shared_ptr<const ServerPartOrder> m_order;
    std::size_t m_start = 0;  // position in m_order of m_parts[0]
    std::size_t m_last = 0;   // position in m_order of the part read last
    std::size_t m_window = 0;
    std::vector<ServerLibPart> m_parts;
    std::string m_single;  // the part of a window read outside any order
    ServerAhead m_ahead;
};

// CheckLibraryPartTables tells whether the library's part tables on `session` have the shape that
// ServerLibraryParts reads; false with the reason in `error`.
bool CheckLibraryPartTables(ServerConnection& session, std::string* error);

// Fill replaces the contents of `out` by `items`.
void Fill(const std::vector<std::string>& items, CStringArray& out);

}  // namespace ffsplatform
