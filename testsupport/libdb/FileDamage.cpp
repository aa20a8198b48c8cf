#include "testsupport/libdb/FileDamage.h"

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace ffstest {

void TruncateFile(const std::string& path, std::uintmax_t size) {
    boost::system::error_code error;
    boost::filesystem::resize_file(path, size, error);
    if (error) throw std::runtime_error("cannot truncate " + path + ": " + error.message());
}

void FillBytes(const std::string& path, std::uintmax_t offset, std::uintmax_t count, unsigned char byte) {
    boost::system::error_code error;
    const std::uintmax_t size = boost::filesystem::file_size(path, error);
    if (error) throw std::runtime_error("cannot read the size of " + path + ": " + error.message());
    if (offset >= size) return;
    if (count > size - offset) count = size - offset;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    const std::vector<char> bytes(count, static_cast<char>(byte));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace ffstest
