#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <ffsearch/host/search/Log.h>
#include <ffsearch/providers/symbols/SymbolFileGrammar.h>
#include <ffsearch/providers/symbols/SymbolFileReader.h>

namespace FreeFormSearch {

namespace {

// A directory opened only to open files inside it.
#ifdef O_PATH
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// CloseOnExit closes a file descriptor when the read leaves its scope by any path.
class CloseOnExit {
public:
    explicit CloseOnExit(int fd) : m_fd(fd) {}
    ~CloseOnExit() { ::close(m_fd); }
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    int m_fd;
};

// ReadFully reads up to `count` bytes into `data`, going on after interrupted and short reads, and
// gives the number read; -1 when the first read fails.
long ReadFully(int fd, char* data, long count) {
    long done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, data + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && done == 0) return -1;
        if (got <= 0) break;
        done += static_cast<long>(got);
    }
    return done;
}

}  // namespace

void SymbolFileReader::Open(const std::string& dir) {
    Close();
    m_symDir = ::open((dir + "/sym").c_str(), kDirectoryFlags);
    m_symDirPath = dir;
}

void SymbolFileReader::Close() {
    if (m_symDir >= 0) ::close(m_symDir);
    m_symDir = -1;
}

int SymbolFileReader::OpenFile(const std::string& dir, const std::string& name) {
    // Non-blocking, so that a FIFO named like a symbol cannot stall the search before it is refused.
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    // A name with a slash takes the whole path.
    if (m_symDir >= 0 && dir == m_symDirPath && !name.empty() && name.find('/') == std::string::npos)
        return ::openat(m_symDir, name.c_str(), kFlags);
    m_path.assign(dir).append("/sym/").append(name);
    return ::open(m_path.c_str(), kFlags);
}

bool SymbolFileReader::FileSize(int fd, const std::string& dir, const std::string& name, long& size) {
    // The file's kind is checked before anything is read from it: only a regular file is a symbol
    // file, even when it was replaced by a FIFO or a device after the listing.
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return false;
    if (status.st_size > SymbolFile::kMaxFileSize) {
        tools::doLog(dir + "/sym/" + name + ": " + SymbolFile::kTooLarge, tools::eLogError);
        return false;
    }
    size = static_cast<long>(status.st_size);
    return true;
}

bool SymbolFileReader::ReadNew(const std::string& dir, const std::string& name, char*& buffer, long& size) {
    const int fd = OpenFile(dir, name);
    if (fd < 0) return false;
    const CloseOnExit closer(fd);
    long length;
    if (!FileSize(fd, dir, name, length)) return false;
    size = length;

    std::unique_ptr<char[]> data(new char[static_cast<size_t>(length) + 1]);
    if (ReadFully(fd, data.get(), length) < length) return false;  // the file shrank or failed under us
    data[static_cast<size_t>(length)] = '\0';
    buffer = data.release();
    return true;
}

bool SymbolFileReader::ReadInto(const std::string& dir, const std::string& name, std::string& buffer,
                                long& size) {
    const int fd = OpenFile(dir, name);
    if (fd < 0) return false;
    const CloseOnExit closer(fd);
    long length;
    if (!FileSize(fd, dir, name, length)) return false;
    // One read. The room grows by doubling while files are small, and to the file's size for a large
    // one, whose room is not doubled.
    constexpr size_t kFirstRoom = 1 << 16;
    constexpr size_t kLargeFile = 1 << 20;
    const size_t need = static_cast<size_t>(length) + 1;
    if (need > buffer.size())
        buffer.resize(need > kLargeFile ? need : std::max({need, 2 * buffer.size(), kFirstRoom}));
    if (ReadFully(fd, &buffer[0], length) < length) return false;  // the file shrank or failed under us
    buffer[static_cast<size_t>(length)] = '\0';
    size = length;
    return true;
}

}  // namespace FreeFormSearch
