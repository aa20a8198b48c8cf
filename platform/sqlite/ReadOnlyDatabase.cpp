#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/sqlite/ReadOnlyVfs.h"
#include <ffsearch/host/sqlite/ReadOnlyDatabase.h>

namespace ffsplatform {
namespace {

// No text of a library, parts or search database comes near this; a longer row is damage.
constexpr int kMaxRowBytes = 16 << 20;
// The readers' statements scan a table at most once; a full scan takes under one step per byte of
// the file (half a step for rows of three NULLs), so a run that needs this many is not reading it.
constexpr sqlite3_int64 kStepsPerFileByte = 8;
// The floor for small files, a few milliseconds of work.
constexpr sqlite3_int64 kMinimumSteps = 4000000;
constexpr int kStepsPerCheck = 1000;
// How long a new connection waits for a writer's lock on its file.
constexpr int kBusyTimeoutMs = 1000;

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        return sqlite3_stricmp(a.c_str(), b.c_str()) < 0;
    }
};

// ReadGuard holds what bounds the statements of one connection: the work done since the last
// statement run began, the tables that no statement may read, and for a file read from its main
// file alone, the file as it was opened. Owned by the connection (freed when it closes).
struct ReadGuard {
    sqlite3* db = nullptr;
    sqlite3_file* file = nullptr;
    sqlite3_int64 fileBytes = 0;
    sqlite3_int64 steps = 0;
    // Virtual tables and tables with triggers: the formats read here have neither.
    std::set<std::string, NoCase> refusedTables;
    // An O_PATH descriptor of a file read without SQLite's change detection (immutable), its state
    // when opened, and whether it has changed since.
    int watched = -1;
    struct stat opened = {};
    bool changed = false;

    ReadGuard() = default;
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    ~ReadGuard() {
        if (watched >= 0) ::close(watched);
    }

    sqlite3_int64 Budget() const { return kMinimumSteps + kStepsPerFileByte * fileBytes; }

    void UpdateSize() {
        sqlite3_int64 size = 0;
        if (file != nullptr && file->pMethods != nullptr &&
            file->pMethods->xFileSize(file, &size) == SQLITE_OK)
            fileBytes = size;
    }

    void Watch(const char* name) {
        watched = ::open(name, O_PATH | O_CLOEXEC);
        if (watched >= 0 && ::fstat(watched, &opened) != 0) changed = true;
    }

    bool Changed() {
        struct stat now;
        if (!changed && watched >= 0)
            changed = ::fstat(watched, &now) != 0 || now.st_size != opened.st_size ||
                      now.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
                      now.st_mtim.tv_nsec != opened.st_mtim.tv_nsec;
        return changed;
    }
};

// Guards gives the guards by connection, for ReadErrorMessage, under the lock of GuardsAccess. Both
// live to the end of the process, as connections may close while static objects are destroyed.
std::map<sqlite3*, const ReadGuard*>& Guards() {
    static auto* const guards = new std::map<sqlite3*, const ReadGuard*>;
    return *guards;
}

std::mutex& GuardsAccess() {
    static auto* const access = new std::mutex;
    return *access;
}

// StartRun runs when a statement run begins: the budget is for one run. A statement that yields a
// row while another one runs counts its further work against that one's budget, so every single
// step stays bounded all the same. A file read from its main file alone that has changed since it
// was opened (a writer folded its WAL into it) fails every statement from then on, rather than mix
// the pages of two versions.
int StartRun(unsigned, void* context, void*, void*) {
    ReadGuard& guard = *static_cast<ReadGuard*>(context);
    guard.steps = 0;
    if (guard.Changed()) sqlite3_interrupt(guard.db);
    return 0;
}

// Progress runs every kStepsPerCheck steps and stops the run that goes over the budget.
int Progress(void* context) {
    ReadGuard& guard = *static_cast<ReadGuard*>(context);
    guard.steps += kStepsPerCheck;
    if (guard.steps <= guard.Budget()) return 0;
    guard.UpdateSize();  // the file may have grown since it was opened
    return guard.steps > guard.Budget() ? 1 : 0;
}

// Authorize refuses every read of a virtual table or of a table with triggers.
int Authorize(void* context, int action, const char* table, const char*, const char*, const char*) {
    ReadGuard& guard = *static_cast<ReadGuard*>(context);
    return action == SQLITE_READ && table != nullptr && guard.refusedTables.count(table) != 0 ? SQLITE_DENY
                                                                                              : SQLITE_OK;
}

void NoOp(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_null(context);
}

void FreeGuard(void* context) {
    auto* guard = static_cast<ReadGuard*>(context);
    {
        std::lock_guard<std::mutex> lock(GuardsAccess());
        Guards().erase(guard->db);
    }
    delete guard;
}

bool Fail(std::string* error, const std::string& what) {
    if (error != nullptr) *error = what;
    return false;
}

bool Fail(sqlite3* db, std::string* error, const char* what) {
    return Fail(error, std::string(what) + ": " + ReadErrorMessage(db, sqlite3_errcode(db)));
}

// FindRefusedTables lists the virtual tables and the tables with triggers.
bool FindRefusedTables(sqlite3* db, ReadGuard& guard) {
    sqlite3_stmt* statement = nullptr;
    const char* sql =
        "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'virtual' "
        "UNION SELECT tbl_name FROM sqlite_schema WHERE type = 'trigger'";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (name != nullptr) guard.refusedTables.insert(name);
    }
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
}

// InUse gives the cause when a new connection could not read its file because of another process's
// use of it, else empty: a writer's lock that outlasted the busy timeout, a hot journal (rolling it
// back would write), a write-ahead log without its shared-memory file (reading would make one).
std::string InUse(sqlite3* db, int code) {
    const char* name = sqlite3_db_filename(db, "main");
    const std::string file = name != nullptr ? name : "";
    struct stat status;
    const auto exists = [&status](const std::string& path) { return ::lstat(path.c_str(), &status) == 0; };
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "a writer holds the file locked (waited " + std::to_string(kBusyTimeoutMs) +
                   " ms); try again once it is done";
        case SQLITE_READONLY:
            if (exists(file + "-journal") && status.st_size > 0)
                return "a writer stopped in the middle of a change and left a hot journal ('" + file +
                       "-journal') that only a writer can roll back (open the file once with sqlite3)";
            break;
        case SQLITE_CANTOPEN:
            if (exists(file + "-wal") && !exists(file + "-shm"))
                return "its write-ahead log ('" + file + "-wal') has no shared-memory file ('" + file +
                       "-shm') beside it, which reading it would have to make (open the file once with "
                       "sqlite3)";
            break;
        default:
            break;
    }
    return std::string();
}

// Harden applies the settings and bounds of the header to a new connection.
bool Harden(sqlite3* db, bool alone, std::string* error) {
    const std::pair<int, int> settings[] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                                            {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                            {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
                                            {SQLITE_DBCONFIG_ENABLE_VIEW, 0}};
    for (const auto& setting : settings)
        if (sqlite3_db_config(db, setting.first, setting.second, nullptr) != SQLITE_OK)
            return Fail(db, error, "settings");
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxRowBytes);

    auto guard = std::make_unique<ReadGuard>();
    guard->db = db;
    if (alone) guard->Watch(sqlite3_db_filename(db, "main"));
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &guard->file) != SQLITE_OK)
        guard->file = nullptr;
    guard->UpdateSize();
    ReadGuard* handle = guard.get();
    {
        std::lock_guard<std::mutex> lock(GuardsAccess());
        Guards()[db] = handle;
    }
    // The connection owns the guard through the destructor of a function that does nothing.
    if (sqlite3_create_function_v2(db, "ffs_read_guard", 0, SQLITE_UTF8, guard.release(), NoOp, nullptr,
                                   nullptr, FreeGuard) != SQLITE_OK)
        return Fail(db, error, "settings");
    sqlite3_progress_handler(db, kStepsPerCheck, Progress, handle);
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, StartRun, handle);
    // temp_store=FILE keeps sorts within the page cache, as their spill files are refused by the VFS.
    if (sqlite3_exec(db, "PRAGMA cell_size_check=ON; PRAGMA query_only=ON; PRAGMA temp_store=FILE;", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        return Fail(db, error, "settings");
    // A writer's lock is waited out a short while; a reader never holds one that long.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Reading the schema makes a non-database file fail now rather than at the first query.
    if (!FindRefusedTables(db, *handle)) {
        const std::string cause = InUse(db, sqlite3_errcode(db));
        return cause.empty() ? Fail(db, error, "open") : Fail(error, cause);
    }
    // The cache gets SQLite's default size whatever size the file's header asks for (read with the
    // schema).
    if (sqlite3_exec(db, "PRAGMA cache_size=-2000;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail(db, error, "settings");
    sqlite3_set_authorizer(db, Authorize, handle);
    return true;
}

// Uri gives `path` as a file: URI (every byte but the plain ones escaped), so that no name reads as
// a URI of its own or as parameters; the caller adds its parameters.
std::string Uri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = path[0] == '/' ? "file://" : "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr("/._-~", c) != nullptr) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri;
}

sqlite3* OpenConnection(const std::string& path, const char* parameter, std::string* error) {
    const char* vfs = ReadOnlyVfs();
    if (vfs == nullptr) {
        Fail(error, "no file system layer for SQLite");
        return nullptr;
    }
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    if (sqlite3_open_v2((Uri(path) + parameter).c_str(), &db, flags, vfs) != SQLITE_OK) {
        Fail(db, error, "cannot open");
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Size gives the size of the file at `path`, or -1 when there is none.
sqlite3_int64 Size(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// IsWalFile tells whether the file header asks for a WAL: its read or write version is 2.
bool IsWalFile(sqlite3* db) {
    sqlite3_file* file = nullptr;
    unsigned char header[20] = {};
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr || file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK)
        return false;
    return header[18] == 2 || header[19] == 2;
}

// HoldSharedLock takes SQLite's shared lock on the file of an immutable connection, which SQLite
// itself does not: a writer that opens the file then cannot fold its WAL back into the file at
// close while this connection reads it. The lock goes with the connection.
void HoldSharedLock(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file != nullptr &&
        file->pMethods != nullptr)
        file->pMethods->xLock(file, SQLITE_LOCK_SHARED);
}

// Open opens the file. A WAL-mode file in use has its -wal and -shm files, which are read as they
// are (readonly_shm: never written, never made). A WAL-mode file that nobody has open has no -wal
// file, or an empty one and no -shm file: all its data is in the main file, which is read alone
// (immutable), as a WAL would have to be made to read it otherwise.
sqlite3* Open(const std::string& path, bool& alone, std::string* error) {
    alone = false;
    sqlite3* db = OpenConnection(path, "?readonly_shm=1", error);
    if (db == nullptr || !IsWalFile(db)) return db;
    const std::string name = sqlite3_db_filename(db, "main");
    const sqlite3_int64 wal = Size(name + "-wal");
    if (wal > 0 || (wal == 0 && Size(name + "-shm") >= 0)) return db;
    sqlite3_close(db);
    db = OpenConnection(path, "?immutable=1", error);
    if (db != nullptr) HoldSharedLock(db);
    alone = true;
    return db;
}

std::mutex& OpenObserverAccess() {
    static std::mutex access;
    return access;
}

OpenObserver& TheOpenObserver() {
    static OpenObserver observer;
    return observer;
}

void NoteOpen(const std::string& path) {
    std::lock_guard<std::mutex> lock(OpenObserverAccess());
    if (TheOpenObserver()) TheOpenObserver()(path);
}

// A parked connection and the identity of its file when it was parked.
struct ParkedDatabase {
    sqlite3* db;
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;
};

bool SameFile(const struct stat& status, const ParkedDatabase& parked) {
    return status.st_dev == parked.device && status.st_ino == parked.inode && status.st_size == parked.size &&
           status.st_mtim.tv_sec == parked.modified.tv_sec &&
           status.st_mtim.tv_nsec == parked.modified.tv_nsec;
}

std::mutex& ParkedAccess() {
    static std::mutex access;
    return access;
}

std::multimap<std::string, ParkedDatabase>& Parked() {
    static std::multimap<std::string, ParkedDatabase> parked;
    return parked;
}

// TakeParked gives a connection parked for `path` whose file is still the one it was parked with;
// parked connections of another version of the file are closed.
sqlite3* TakeParked(const std::string& path) {
    std::vector<sqlite3*> stale;
    sqlite3* taken = nullptr;
    {
        std::lock_guard<std::mutex> lock(ParkedAccess());
        auto& parked = Parked();
        const auto range = parked.equal_range(path);
        if (range.first == range.second) return nullptr;
        struct stat status;
        const bool known = ::stat(path.c_str(), &status) == 0;
        for (auto it = range.first; it != range.second;) {
            if (taken == nullptr && known && SameFile(status, it->second))
                taken = it->second.db;
            else
                stale.push_back(it->second.db);
            it = parked.erase(it);
        }
    }
    for (sqlite3* db : stale) sqlite3_close_v2(db);
    return taken;
}

}  // namespace

OpenObserver SetOpenObserver(OpenObserver observer) {
    std::lock_guard<std::mutex> lock(OpenObserverAccess());
    std::swap(observer, TheOpenObserver());
    return observer;
}

void ParkDatabase(const std::string& path, sqlite3* db) {
    if (db == nullptr) return;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        sqlite3_close_v2(db);
        return;
    }
    // What the checks read need not stay in memory until the search reads it again.
    sqlite3_db_release_memory(db);
    std::lock_guard<std::mutex> lock(ParkedAccess());
    Parked().emplace(path, ParkedDatabase{db, status.st_dev, status.st_ino, status.st_size, status.st_mtim});
}

void CloseParkedDatabases() {
    std::multimap<std::string, ParkedDatabase> parked;
    {
        std::lock_guard<std::mutex> lock(ParkedAccess());
        std::swap(parked, Parked());
    }
    for (const auto& entry : parked) sqlite3_close_v2(entry.second.db);
}

sqlite3* OpenReadOnlyDatabase(const std::string& path, std::string* error) {
    if (sqlite3* parked = TakeParked(path)) return parked;
    NoteOpen(path);
    if (path.empty() || path.find('\0') != std::string::npos) {
        Fail(error, "no database path");
        return nullptr;
    }
    // The VFS refuses anything but a regular file; this only names the reason (stat cannot block).
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        Fail(error, "cannot open: not a regular file");
        return nullptr;
    }
    bool alone = false;
    sqlite3* db = Open(path, alone, error);
    if (db != nullptr && !Harden(db, alone, error)) {
        sqlite3_close(db);
        db = nullptr;
    }
    return db;
}

std::string ReadErrorMessage(sqlite3* db, int code) {
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    switch (code & 0xff) {
        case SQLITE_INTERRUPT: {
            // Nothing but the guard interrupts these connections.
            std::lock_guard<std::mutex> lock(GuardsAccess());
            const auto found = Guards().find(db);
            if (found != Guards().end() && found->second->changed)
                return "stopped: the database file changed while it was read";
            return "stopped: the statement did more work than the database file's size justifies";
        }
        case SQLITE_AUTH:
            return "the file is of another shape, it holds a virtual table or triggers (" + message + ")";
        default:
            return message;
    }
}

}  // namespace ffsplatform
