#include "tools/ffsearch/FileStamps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>

#include "tools/ffsearch/Varint.h"

namespace ffsearch {
namespace {

// The stamps are kept in blocks of this many files: the unit of the threads' work. Each block holds
// the names of its files and one hash of their stamps, so that checking them needs few bytes.
constexpr std::size_t kBlock = 2048;

void Fill(const struct stat& info, SFileStamp& stamp) {
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = static_cast<unsigned long long>(info.st_size);
    stamp.seconds = info.st_mtim.tv_sec;
    stamp.nanoseconds = info.st_mtim.tv_nsec;
}

// CStampHash hashes stamps one after another: each field through the finalizer of splitmix64, so
// that a change of any bit of any field changes the whole.
class CStampHash final {
public:
    void Add(const SFileStamp& stamp) {
        Mix(stamp.exists ? 1 : 0);
        Mix(stamp.device);
        Mix(stamp.inode);
        Mix(stamp.size);
        Mix(static_cast<std::uint64_t>(stamp.seconds));
        Mix(static_cast<std::uint64_t>(stamp.nanoseconds));
    }
    std::uint64_t Value() const { return m_hash; }

private:
    void Mix(std::uint64_t value) {
        std::uint64_t z = m_hash + value + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        m_hash = z ^ (z >> 31);
    }

    std::uint64_t m_hash = 0;
};

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const auto slash = path.find_last_of('/');
    folder = slash == std::string::npos ? "." : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// ForSlices calls `work` on slices of [0, count), on several threads when `count` is above
// `perThread`: a stat costs about a microsecond, and a library may have a file per part. Gives
// whether every call gave true.
bool ForSlices(std::size_t count, std::size_t perThread, const std::function<bool(std::size_t, std::size_t)>& work) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>(cores, (count + perThread - 1) / perThread);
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

// CFolderStat stats files of one folder after another, opening each folder once for its run.
class CFolderStat final {
public:
    ~CFolderStat() {
        if (m_fd >= 0) ::close(m_fd);
    }
    SFileStamp Stamp(const char* folder, const char* name) {
        if (folder != m_folder) {
            if (m_fd >= 0) ::close(m_fd);
            m_folder = folder;
            m_fd = ::open(*folder == '\0' ? "/" : folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        SFileStamp stamp;
        struct stat info {};
        if (m_fd >= 0 && ::fstatat(m_fd, name, &info, 0) == 0) Fill(info, stamp);
        return stamp;
    }

private:
    const char* m_folder = nullptr;
    int m_fd = -1;
};

// ListEntries calls take(name) for each entry of `dir` but "." and "..", in the order listed; false
// when the listing fails part way.
template <class Take>
bool ListEntries(DIR* dir, Take take) {
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) return errno == 0;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) take(entry->d_name);
    }
}

// BlockHolds tells whether the files of one encoded block still have the stamps whose hash it gives.
// A block: its hash (8 bytes), then per file whether its folder differs from the one before (the
// first file's always does), that folder, the length of the beginning that its name shares with
// the name before, and the rest of the name.
bool BlockHolds(std::string_view block, std::size_t files) {
    if (block.size() < 8) return false;
    std::uint64_t expected = 0;
    for (int i = 0; i < 8; ++i) expected |= static_cast<std::uint64_t>(static_cast<unsigned char>(block[i])) << (8 * i);
    CVarintReader reader(block.data() + 8, block.size() - 8);
    CFolderStat stat;
    CStampHash hash;
    const char* folder = nullptr;
    std::string name;
    for (std::size_t i = 0; i < files; ++i) {
        if (reader.Number() != 0 || folder == nullptr) folder = reader.CString();
        const unsigned long long shared = reader.Number();
        const char* rest = reader.CString();
        if (reader.Failed() || folder == nullptr || rest == nullptr || shared > name.size()) return false;
        name.resize(static_cast<std::size_t>(shared));
        name += rest;
        hash.Add(stat.Stamp(folder, name.c_str()));
    }
    return reader.AtEnd() && hash.Value() == expected;
}

}  // namespace

std::vector<SFileStamp> StampFiles(const std::vector<std::string>& paths) {
    std::vector<SFileStamp> stamps(paths.size());
    ForSlices(paths.size(), 8192, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            stamps[i].path = paths[i];
            struct stat info {};
            if (::stat(paths[i].c_str(), &info) == 0) Fill(info, stamps[i]);
        }
        return true;
    });
    return stamps;
}

bool StampEntries(const std::string& folder, std::vector<SFileStamp>& stamps) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return true;
    const std::size_t first = stamps.size();
    if (!ListEntries(dir, [&](const char* name) { stamps.emplace_back().path = name; })) {
        ::closedir(dir);
        return false;
    }
    const int fd = ::dirfd(dir);
    ForSlices(stamps.size() - first, 8192, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = first + begin; i < first + end; ++i) {
            SFileStamp& stamp = stamps[i];
            struct stat info {};
            if (::fstatat(fd, stamp.path.c_str(), &info, 0) == 0) Fill(info, stamp);
            stamp.path.insert(0, folder + "/");
        }
        return true;
    });
    ::closedir(dir);
    return true;
}

bool StampSymbolFolder(const std::string& folder, std::vector<SFileStamp>& stamps) {
    for (SFileStamp& stamp : StampFiles({folder, folder + "/sym"})) stamps.push_back(std::move(stamp));
    return StampEntries(folder + "/sym", stamps);
}

std::map<std::string, std::vector<SFileStamp>> StampSymbolFolders(const std::string& symbolLibs) {
    std::map<std::string, std::vector<SFileStamp>> folders;
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(symbolLibs.c_str())) {
        // A folder that the listing misses is stamped by the build itself.
        ListEntries(dir, [&](const char* name) { names.emplace_back(name); });
        ::closedir(dir);
    }
    for (const std::string& name : names) {
        const std::string folder = symbolLibs + "/" + name;
        std::vector<SFileStamp> stamps;
        if (StampSymbolFolder(folder, stamps)) folders.emplace(folder, std::move(stamps));
    }
    return folders;
}

std::string EncodeStamps(const std::vector<SFileStamp>& stamps) {
    std::string out;
    PutVarint(out, stamps.size());
    std::string folder, name, previousFolder, previousName, block;
    for (std::size_t first = 0; first < stamps.size(); first += kBlock) {
        const std::size_t end = std::min(stamps.size(), first + kBlock);
        CStampHash hash;
        block.assign(8, '\0');
        for (std::size_t i = first; i < end; ++i) {
            SplitPath(stamps[i].path, folder, name);
            const bool changed = i == first || folder != previousFolder;
            PutVarint(block, changed ? 1 : 0);
            if (changed) PutCString(block, folder);
            std::size_t shared = 0;
            if (i != first)
                while (shared < name.size() && shared < previousName.size() && name[shared] == previousName[shared])
                    ++shared;
            PutVarint(block, shared);
            PutCString(block, name.substr(shared));
            hash.Add(stamps[i]);
            previousFolder.swap(folder);
            previousName.swap(name);
        }
        for (int i = 0; i < 8; ++i) block[i] = static_cast<char>((hash.Value() >> (8 * i)) & 0xff);
        PutText(out, block);
    }
    return out;
}

bool StampsHold(std::string_view encoded) {
    CVarintReader reader(encoded.data(), encoded.size());
    const unsigned long long count = reader.Number();
    if (reader.Failed() || count > encoded.size()) return false;
    std::vector<std::string_view> blocks;
    for (unsigned long long first = 0; first < count && !reader.Failed(); first += kBlock) blocks.push_back(reader.View());
    if (!reader.AtEnd()) return false;
    std::atomic<bool> failed{false};
    return ForSlices(blocks.size(), 4, [&](std::size_t begin, std::size_t end) {
        for (std::size_t b = begin; b < end && !failed.load(std::memory_order_relaxed); ++b) {
            const std::size_t files = std::min<std::size_t>(kBlock, static_cast<std::size_t>(count) - b * kBlock);
            if (!BlockHolds(blocks[b], files)) {
                failed = true;
                return false;
            }
        }
        return !failed.load();
    });
}

}  // namespace ffsearch
