#include "testsupport/TempDir.h"

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace ffstest {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ffstest-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = buffer.data();
}

TempDir::~TempDir() {
    // Errors are collected here instead of thrown, since an exception must not leave a destructor.
    boost::system::error_code ignored;
    // Make everything writable again first, so that tests may leave unreadable files behind.
    boost::filesystem::recursive_directory_iterator it(m_path, ignored), end;
    // The iterator opens a folder only on the increment after visiting it, when its permissions
    // are already widened, so a locked folder can still be entered.
    for (; !ignored && it != end; it.increment(ignored))
        boost::filesystem::permissions(it->path(),
                                       boost::filesystem::owner_all | boost::filesystem::add_perms, ignored);
    boost::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::Write(const std::string& relative, const std::string& bytes) const {
    const std::string path = File(relative);
    boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

void CopyFolder(const std::string& from, const std::string& to) {
    namespace fs = boost::filesystem;
    fs::create_directories(to);
    for (fs::recursive_directory_iterator it(from), end; it != end; ++it) {
        const fs::path relative = fs::relative(it->path(), from);
        if (fs::is_directory(it->path()))
            fs::create_directories(fs::path(to) / relative);
        else
            fs::copy_file(it->path(), fs::path(to) / relative);
    }
}

std::string TempDir::MakeDir(const std::string& relative) const {
    const std::string path = File(relative);
    boost::filesystem::create_directories(path);
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace ffstest
