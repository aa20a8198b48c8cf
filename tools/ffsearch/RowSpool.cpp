/*
 * Serialises rows into a temporary file and reads them back in order. Each record is a length,
 * then 8-byte numbers and raw text in the machine's own byte order. Adding and reading share the
 * buffer m_record and one file position, so a pass runs Rewind, Next until it gives false, then
 * Wind, and no row may be added during it.
 */
#include "tools/ffsearch/RowSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ffsearch {

CRowSpool::~CRowSpool() {
    if (m_file != nullptr) std::fclose(m_file);
}

void CRowSpool::Add(std::size_t source, const CCells& cells) {
    if (m_file == nullptr) Open();
    // A row of source 2 with the one cell (5, "10k") has a body of 4 * 8 + 3 = 35 bytes: the
    // length says 35 and 43 bytes are written.
    m_record.assign(sizeof(std::uint64_t), '\0');  // the length of the rest, set below
    Put(source);
    Put(cells.size());
    for (const auto& [column, text] : cells) {
        Put(column);
        Put(text.size());
        m_record += text;
    }
    const std::uint64_t length = m_record.size() - sizeof length;
    std::memcpy(&m_record[0], &length, sizeof length);
    if (std::fwrite(m_record.data(), 1, m_record.size(), m_file) != m_record.size())
        Fail("cannot write to a temporary file");
}

void CRowSpool::Rewind() {
    if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
        Fail("cannot read a temporary file");
}

bool CRowSpool::Next(std::size_t& source, CCells& cells) {
    std::uint64_t length;
    if (std::fread(&length, sizeof length, 1, m_file) != 1) {
        // A failed read of the length is the normal end of the rows unless the stream reports an
        // error.
        if (std::ferror(m_file)) Fail("cannot read a temporary file");
        return false;
    }
    m_record.resize(length);
    if (std::fread(&m_record[0], 1, length, m_file) != length) Fail("cannot read a temporary file");
    std::size_t at = 0;
    source = Take(at);
    cells.resize(Take(at));
    for (auto& [column, text] : cells) {
        column = Take(at);
        const std::size_t size = Take(at);
        // Take never moves `at` past the end, so this subtraction cannot wrap.
        if (size > m_record.size() - at) Fail("a temporary file was changed", false);
        text = std::string_view(m_record).substr(at, size);
        at += size;
    }
    return true;
}

void CRowSpool::Wind() {
    // A stream needs a seek between reading and writing, and the next Add must append.
    std::fseek(m_file, 0, SEEK_END);
}

// Open makes the file in TMPDIR, as other programs' temporary files are, and unlinks it at once.
void CRowSpool::Open() {
    if (m_file != nullptr) return;
    const char* folder = std::getenv("TMPDIR");
    m_folder = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    std::string path = m_folder + "/ffsearch-XXXXXX";
    const int fd = ::mkostemp(&path[0], O_CLOEXEC);
    if (fd < 0) Fail("cannot make a temporary file");
    ::unlink(path.c_str());
    m_file = ::fdopen(fd, "w+b");
    if (m_file == nullptr) {
        // close may change errno, which Fail turns into the reason.
        const int error = errno;
        ::close(fd);
        errno = error;
        Fail("cannot make a temporary file");
    }
}

void CRowSpool::Fail(const std::string& what, bool systemError) const {
    const std::string reason = systemError ? std::string(": ") + std::strerror(errno) : std::string();
    throw std::runtime_error(what + " in '" + m_folder + "' for " + m_purpose + reason);
}

std::size_t CRowSpool::Take(std::size_t& at) const {
    std::uint64_t value;
    if (m_record.size() - at < sizeof value) Fail("a temporary file was changed", false);
    std::memcpy(&value, m_record.data() + at, sizeof value);
    at += sizeof value;
    return static_cast<std::size_t>(value);
}

}  // namespace ffsearch
