// ffs_make_sqlite OUTPUT SCRIPT...: builds the SQLite file OUTPUT from the SQL text of the scripts,
// run in order in one transaction. The file is written beside OUTPUT and renamed into place only
// when every script succeeded, so a failed build leaves no half-made database behind.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool ReadText(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return static_cast<bool>(in) || in.eof();
}

bool Build(const std::string& path, int count, char** scripts) {
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::cerr << "ffs_make_sqlite: cannot create " << path << ": "
                  << (db ? sqlite3_errmsg(db) : "no memory") << "\n";
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < count; ++i) {
        std::string sql;
        if (!ReadText(scripts[i], sql)) {
            std::cerr << "ffs_make_sqlite: cannot read " << scripts[i] << "\n";
            ok = false;
            break;
        }
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::cerr << "ffs_make_sqlite: " << scripts[i] << ": " << (error ? error : "failed") << "\n";
            ok = false;
        }
        sqlite3_free(error);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: ffs_make_sqlite OUTPUT SCRIPT...\n";
        return 2;
    }
    const std::string output = argv[1];
    const std::string partial = output + ".partial";
    if (!Build(partial, argc - 2, argv + 2)) {
        std::remove(partial.c_str());
        return 1;
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::cerr << "ffs_make_sqlite: cannot rename " << partial << " to " << output << "\n";
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
