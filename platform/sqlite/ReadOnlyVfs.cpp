#include "platform/sqlite/ReadOnlyVfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ffsplatform {
namespace {

using OpenCall = int (*)(const char*, int, int);
OpenCall s_systemOpen = nullptr;

// The /proc name that the base VFS is opening on this thread, if any.
thread_local const char* t_reopening = nullptr;

// SystemOpen stands in for the open(2) of the base VFS. Read-only opens do not block (on a FIFO);
// and the base VFS opens with O_NOFOLLOW, which would refuse the /proc name of a descriptor (a
// link), so that one name, while this thread's Open reopens it, may be followed.
int SystemOpen(const char* path, int flags, int mode) {
    if ((flags & O_ACCMODE) == O_RDONLY) flags |= O_NONBLOCK;
    if (t_reopening != nullptr && path == t_reopening) flags &= ~O_NOFOLLOW;
    return s_systemOpen(path, flags, mode);
}

// DescriptorPath gives "/proc/self/fd/N" for `fd`, or null without a /proc file system. SQLite keeps
// the name it opened for as long as the file is open, so each name is kept for the process's life:
// there are no more of them than descriptor numbers in use.
const char* DescriptorPath(int fd) {
    static const bool hasProc = ::access("/proc/self/fd", X_OK) == 0;
    if (!hasProc) return nullptr;
    static std::mutex access;
    static std::map<int, std::unique_ptr<char[]>> names;
    std::lock_guard<std::mutex> lock(access);
    std::unique_ptr<char[]>& name = names[fd];
    if (!name) {
        const std::string text = "/proc/self/fd/" + std::to_string(fd);
        // Two NULs end a database name that SQLite may read parameters from.
        name.reset(new char[text.size() + 2]());
        text.copy(name.get(), text.size());
    }
    return name.get();
}

sqlite3_vfs* Base(sqlite3_vfs* vfs) {
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    file->pMethods = nullptr;
    if (name == nullptr || (flags & SQLITE_OPEN_DELETEONCLOSE) != 0) return SQLITE_CANTOPEN;
    if ((flags & SQLITE_OPEN_WAL) != 0) {
        // A reader uses a WAL file that a writer made, read-only; it never makes one.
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
    // Opening the descriptor's /proc name reopens the checked file, whatever the name holds now.
    const char* opened = DescriptorPath(fd);
    if (opened == nullptr) opened = name;
    t_reopening = opened;
    // Without the URI flag the base VFS reads no parameters from a name that is not SQLite's own.
    const int result = Base(vfs)->xOpen(Base(vfs), opened, file, flags & ~SQLITE_OPEN_URI, outFlags);
    t_reopening = nullptr;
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

const char* ReadOnlyVfs() {
    static sqlite3_vfs* const vfs = Register();
    return vfs != nullptr ? vfs->zName : nullptr;
}

}  // namespace ffsplatform
