/*
 * Gives a file's last write time in Windows form, as 100-nanosecond ticks since 1601, or 0 when
 * the path is empty or stat fails.
 */
#include <sys/stat.h>

#include <ffsearch/host/win/FileTime.h>

std::int64_t GetFileLastWriteTime(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) return 0;
    // Seconds between 1601-01-01 and 1970-01-01, the Windows and Unix epochs.
    constexpr std::int64_t kEpochDifference = 11644473600LL;
    constexpr std::int64_t kTicksPerSecond = 10000000LL;
    // Unix time 0 becomes 116444736000000000; nanoseconds short of a full tick are dropped.
    return (static_cast<std::int64_t>(status.st_mtim.tv_sec) + kEpochDifference) * kTicksPerSecond +
           static_cast<std::int64_t>(status.st_mtim.tv_nsec) / 100;
}
