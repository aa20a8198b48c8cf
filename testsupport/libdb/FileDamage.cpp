#include "testsupport/libdb/FileDamage.h"

#include <sqlite3.h>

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

void ZeroTableRoot(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    sqlite3_int64 root = 0, pageSize = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                           "WHERE type = 'table' AND name = ?1",
                           -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(query, 1, table.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW) {
        root = sqlite3_column_int64(query, 0);
        pageSize = sqlite3_column_int64(query, 1);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    if (root < 2 || pageSize <= 0) throw std::runtime_error("no table " + table + " in " + path);
    FillBytes(path, static_cast<std::uintmax_t>((root - 1) * pageSize), static_cast<std::uintmax_t>(pageSize),
              0);
}

}  // namespace ffstest
