#include "tools/ffsearch/FileStamps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "tools/ffsearch/Varint.h"

namespace ffsearch {
namespace {

template <typename TStamp>
void Fill(const struct stat& info, TStamp& stamp) {
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = static_cast<unsigned long long>(info.st_size);
    stamp.seconds = info.st_mtim.tv_sec;
    stamp.nanoseconds = info.st_mtim.tv_nsec;
}

// SStat is what a stamp holds of stat's answer.
struct SStat {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long seconds = 0, nanoseconds = 0;
    bool operator==(const SStat& other) const {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               seconds == other.seconds && nanoseconds == other.nanoseconds;
    }
};

// SEntry is one decoded stamp: its folder and name point into the encoded bytes, each ending in NUL.
struct SEntry {
    const char* folder;
    const char* name;
    SStat stamp;
};

bool Decode(const std::string& encoded, std::vector<SEntry>& entries) {
    CVarintReader reader(encoded.data(), encoded.size());
    const unsigned long long count = reader.Number();
    if (reader.Failed() || count > encoded.size()) return false;
    entries.reserve(static_cast<std::size_t>(count));
    const char* folder = nullptr;
    for (unsigned long long i = 0; i < count; ++i) {
        SEntry entry{};
        if (reader.Number() != 0 || folder == nullptr) folder = reader.CString();
        entry.folder = folder;
        entry.name = reader.CString();
        entry.stamp.exists = reader.Number() != 0;
        entry.stamp.device = reader.Number();
        entry.stamp.inode = reader.Number();
        entry.stamp.size = reader.Number();
        entry.stamp.seconds = static_cast<long long>(reader.Number());
        entry.stamp.nanoseconds = static_cast<long long>(reader.Number());
        if (reader.Failed() || folder == nullptr || entry.name == nullptr) return false;
        entries.push_back(entry);
    }
    return reader.AtEnd();
}

// Hold checks `entries` [begin, end), opening each folder once for the run of its files.
bool Hold(const std::vector<SEntry>& entries, std::size_t begin, std::size_t end, const std::atomic<bool>& failed) {
    int folderFd = -1;
    const char* folder = nullptr;
    bool ok = true;
    for (std::size_t i = begin; i < end && ok; ++i) {
        const SEntry& entry = entries[i];
        if (entry.folder != folder) {
            if (failed.load(std::memory_order_relaxed)) break;
            if (folderFd >= 0) ::close(folderFd);
            folder = entry.folder;
            folderFd = ::open(*folder == '\0' ? "/" : folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        SStat now;
        struct stat info {};
        if (folderFd >= 0 && ::fstatat(folderFd, entry.name, &info, 0) == 0) Fill(info, now);
        ok = now == entry.stamp;
    }
    if (folderFd >= 0) ::close(folderFd);
    return ok;
}

// ForSlices calls `work` on slices of [0, count), on several threads when there are many: a stat
// costs about a microsecond, and a library may have a file per part. Gives whether every call
// gave true.
bool ForSlices(std::size_t count, const std::function<bool(std::size_t, std::size_t)>& work) {
    constexpr std::size_t kPerThread = 8192;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>({cores, (count + kPerThread - 1) / kPerThread});
    if (threads <= 1) return work(0, count);
    std::atomic<bool> ok{true};
    std::vector<std::thread> workers;
    const std::size_t slice = (count + threads - 1) / threads;
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            const std::size_t begin = t * slice, end = std::min(count, begin + slice);
            if (begin < end && !work(begin, end)) ok = false;
        });
    for (std::thread& worker : workers) worker.join();
    return ok;
}

}  // namespace

std::vector<SFileStamp> StampFiles(const std::vector<std::string>& paths) {
    std::vector<SFileStamp> stamps(paths.size());
    ForSlices(paths.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            stamps[i].path = paths[i];
            struct stat info {};
            if (::stat(paths[i].c_str(), &info) == 0) Fill(info, stamps[i]);
        }
        return true;
    });
    return stamps;
}

std::string EncodeStamps(const std::vector<SFileStamp>& stamps) {
    std::string out;
    PutVarint(out, stamps.size());
    std::string previous;
    bool first = true;
    for (const SFileStamp& stamp : stamps) {
        const auto slash = stamp.path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : stamp.path.substr(0, slash);
        const std::string name = slash == std::string::npos ? stamp.path : stamp.path.substr(slash + 1);
        const bool changed = first || folder != previous;
        PutVarint(out, changed ? 1 : 0);
        if (changed) PutCString(out, folder);
        PutCString(out, name);
        PutVarint(out, stamp.exists ? 1 : 0);
        PutVarint(out, stamp.device);
        PutVarint(out, stamp.inode);
        PutVarint(out, stamp.size);
        PutVarint(out, static_cast<unsigned long long>(stamp.seconds));
        PutVarint(out, static_cast<unsigned long long>(stamp.nanoseconds));
        previous = folder;
        first = false;
    }
    return out;
}

bool StampsHold(const std::string& encoded) {
    std::vector<SEntry> entries;
    if (!Decode(encoded, entries)) return false;
    std::atomic<bool> failed{false};
    return ForSlices(entries.size(), [&](std::size_t begin, std::size_t end) {
        if (Hold(entries, begin, end, failed)) return true;
        failed = true;
        return false;
    });
}

}  // namespace ffsearch
