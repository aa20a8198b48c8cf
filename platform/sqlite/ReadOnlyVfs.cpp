#include "platform/sqlite/ReadOnlyVfs.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace ffsplatform {
namespace {

using OpenCall = int (*)(const char*, int, int);
OpenCall s_systemOpen = nullptr;

// The name that the base VFS is opening for this thread's Open, and the O_PATH descriptor of the
// file checked under that name.
thread_local const char* t_checkedName = nullptr;
thread_local int t_checkedFile = -1;

// SystemOpen stands in for the open(2) of the base VFS. Read-only opens never block (on a FIFO).
// The name that this thread's Open checked opens the checked file itself, through the /proc name
// of its descriptor, whatever the name holds by now; that name is a link, which the base VFS's
// O_NOFOLLOW would refuse. SQLite keeps the name it was given, so the files it derives from it
// (the -shm file) are still found beside the database.
int SystemOpen(const char* path, int flags, int mode) {
    if ((flags & O_ACCMODE) == O_RDONLY) flags |= O_NONBLOCK;
    if (t_checkedName != nullptr && path == t_checkedName && t_checkedFile >= 0) {
        const std::string reopened = "/proc/self/fd/" + std::to_string(t_checkedFile);
        const int fd = s_systemOpen(reopened.c_str(), flags & ~O_NOFOLLOW, mode);
        // Without a /proc file system only the check remains, not its tie to the file opened.
        if (fd >= 0 || errno != ENOENT) return fd;
    }
    return s_systemOpen(path, flags, mode);
}

sqlite3_vfs* Base(sqlite3_vfs* vfs) {
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    file->pMethods = nullptr;
    if (name == nullptr || (flags & SQLITE_OPEN_DELETEONCLOSE) != 0) return SQLITE_CANTOPEN;
    if ((flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0) {
        // A reader reads the WAL file of a writer, or the first byte of a journal to see whether a
        // writer died with it; read-only, and it never makes one.
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    } else if ((flags & SQLITE_OPEN_MAIN_DB) == 0 || (flags & SQLITE_OPEN_READONLY) == 0) {
        return SQLITE_CANTOPEN;
    }
    // O_PATH opens nothing for reading, so a FIFO or a device neither blocks nor reacts here, and
    // closing it releases none of the locks that SQLite holds on the same file.
    const int fd = ::open(name, O_PATH | O_CLOEXEC);
    if (fd < 0) return SQLITE_CANTOPEN;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return SQLITE_CANTOPEN;
    }
    t_checkedName = name;
    t_checkedFile = fd;
    const int result = Base(vfs)->xOpen(Base(vfs), name, file, flags, outFlags);
    t_checkedName = nullptr;
    t_checkedFile = -1;
    ::close(fd);
    return result;
}

int Delete(sqlite3_vfs*, const char*, int) {
    return SQLITE_IOERR_DELETE;
}

sqlite3_vfs* Register() {
    sqlite3_vfs* base = sqlite3_vfs_find("unix");
    if (base == nullptr || base->iVersion < 3) return nullptr;
    s_systemOpen = reinterpret_cast<OpenCall>(base->xGetSystemCall(base, "open"));
    if (s_systemOpen == nullptr ||
        base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(SystemOpen)) != SQLITE_OK)
        return nullptr;
    static sqlite3_vfs vfs = *base;
    vfs.pNext = nullptr;
    vfs.zName = "ffsearch-readonly";
    vfs.pAppData = base;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? &vfs : nullptr;
}

}  // namespace

// Registered at the first open rather than when the library loads, so that loading leaves SQLite
// uninitialised and a host can still configure it. Registering swaps the base VFS's open(2); the
// readers of this library wait for it here.
const char* ReadOnlyVfs() {
    static sqlite3_vfs* const vfs = Register();
    return vfs != nullptr ? vfs->zName : nullptr;
}

}  // namespace ffsplatform
