#include "tools/ffsearch/ChecksumVfs.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace ffsearch {
namespace {

constexpr const char* kName = "ffsearch-checksum";

// SFile is the VFS's file: its methods first, then the underlying file, which SQLite sizes as
// the underlying VFS's szOsFile says.
struct SFile {
    sqlite3_file base;
    bool checked;   // a main database file, whose pages carry checksums
    bool readOnly;  // a short read of a page is then damage, not a file still being written
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

// A page is a power of two from 512 to 65536 bytes read or written whole at its own offset.
bool IsPage(int amount, sqlite3_int64 offset) {
    return amount >= 512 && amount <= 65536 && (amount & (amount - 1)) == 0 && offset % amount == 0;
}

// Checksum is a two-lane Fletcher sum over the page's 32-bit words, the last 8 bytes excepted,
// started away from zero so that a page of zeros (a hole, a truncated file) never passes.
void Checksum(const unsigned char* page, int size, unsigned char out[kChecksumReserve]) {
    std::uint32_t s1 = 0x6a09e667u, s2 = 0xbb67ae85u;
    const int words = (size - kChecksumReserve) / 4;
    for (int i = 0; i + 1 < words; i += 2) {
        std::uint32_t a, b;
        std::memcpy(&a, page + 4 * i, 4);
        std::memcpy(&b, page + 4 * i + 4, 4);
        s1 += a + s2;
        s2 += b + s1;
    }
    std::memcpy(out, &s1, 4);
    std::memcpy(out + 4, &s2, 4);
}

int Close(sqlite3_file* file) {
    sqlite3_file* real = reinterpret_cast<SFile*>(file)->Real();
    return real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    SFile* self = reinterpret_cast<SFile*>(file);
    const int rc = self->Real()->pMethods->xRead(self->Real(), buffer, amount, offset);
    if (!self->checked || !IsPage(amount, offset)) return rc;
    if (rc == SQLITE_IOERR_SHORT_READ) return self->readOnly ? SQLITE_IOERR_DATA : rc;
    if (rc != SQLITE_OK) return rc;
    unsigned char sum[kChecksumReserve];
    const unsigned char* page = static_cast<const unsigned char*>(buffer);
    Checksum(page, amount, sum);
    return std::memcmp(sum, page + amount - kChecksumReserve, kChecksumReserve) == 0 ? SQLITE_OK
                                                                                     : SQLITE_IOERR_DATA;
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    SFile* self = reinterpret_cast<SFile*>(file);
    if (!self->checked || !IsPage(amount, offset))
        return self->Real()->pMethods->xWrite(self->Real(), buffer, amount, offset);
    // SQLite's page buffer is not ours to change; the page goes out through a copy.
    unsigned char copy[65536];
    std::memcpy(copy, buffer, static_cast<std::size_t>(amount));
    Checksum(copy, amount, copy + amount - kChecksumReserve);
    return self->Real()->pMethods->xWrite(self->Real(), copy, amount, offset);
}

// The remaining methods pass through to the underlying file.
#define FFS_PASS(method, ...) reinterpret_cast<SFile*>(file)->Real()->pMethods->method(reinterpret_cast<SFile*>(file)->Real(), __VA_ARGS__)
int Truncate(sqlite3_file* file, sqlite3_int64 size) { return FFS_PASS(xTruncate, size); }
int Sync(sqlite3_file* file, int flags) { return FFS_PASS(xSync, flags); }
int FileSize(sqlite3_file* file, sqlite3_int64* size) { return FFS_PASS(xFileSize, size); }
int Lock(sqlite3_file* file, int level) { return FFS_PASS(xLock, level); }
int Unlock(sqlite3_file* file, int level) { return FFS_PASS(xUnlock, level); }
int CheckReservedLock(sqlite3_file* file, int* out) { return FFS_PASS(xCheckReservedLock, out); }
int FileControl(sqlite3_file* file, int op, void* arg) { return FFS_PASS(xFileControl, op, arg); }
#undef FFS_PASS
int SectorSize(sqlite3_file* file) {
    sqlite3_file* real = reinterpret_cast<SFile*>(file)->Real();
    return real->pMethods->xSectorSize(real);
}
int DeviceCharacteristics(sqlite3_file* file) {
    sqlite3_file* real = reinterpret_cast<SFile*>(file)->Real();
    return real->pMethods->xDeviceCharacteristics(real);
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    SFile* self = reinterpret_cast<SFile*>(file);
    std::memset(self, 0, sizeof(SFile));
    self->Real()->pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, self->Real(), flags, outFlags);
    // Even a failed open has the methods set so that SQLite may close it.
    self->base.pMethods = &g_methods;
    self->checked = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    self->readOnly = (flags & SQLITE_OPEN_READONLY) != 0;
    return rc;
}

// The VFS's other calls are the underlying VFS's own.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_real->xDelete(g_real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_real->xAccess(g_real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_real->xFullPathname(g_real, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs*, int size, char* out) { g_real->xDlError(g_real, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return g_real->xDlSym(g_real, handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { g_real->xDlClose(g_real, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return g_real->xRandomness(g_real, size, out); }
int Sleep(sqlite3_vfs*, int micro) { return g_real->xSleep(g_real, micro); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) {
    return g_real->xGetLastError != nullptr ? g_real->xGetLastError(g_real, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

void Register() {
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    g_methods = sqlite3_io_methods{};
    g_methods.iVersion = 1;  // no shared memory: the index is written with its journal off, read immutable
    g_methods.xClose = Close;
    g_methods.xRead = Read;
    g_methods.xWrite = Write;
    g_methods.xTruncate = Truncate;
    g_methods.xSync = Sync;
    g_methods.xFileSize = FileSize;
    g_methods.xLock = Lock;
    g_methods.xUnlock = Unlock;
    g_methods.xCheckReservedLock = CheckReservedLock;
    g_methods.xFileControl = FileControl;
    g_methods.xSectorSize = SectorSize;
    g_methods.xDeviceCharacteristics = DeviceCharacteristics;
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(SFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = kName;
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    sqlite3_vfs_register(&g_vfs, 0);
}

}  // namespace

const char* ChecksumVfsName() {
    static std::once_flag once;
    std::call_once(once, Register);
    return kName;
}

}  // namespace ffsearch
