#include <ffsearch/host/search/SQLStaticTools.h>

namespace SearchPlugin {

std::string SQLStaticToolsBase::DecorateTable(const std::string& table) {
    std::string decorated;
    decorated.reserve(table.size() + 2);
    decorated += '"';
    for (const char c : table) {
        if (c == '"') decorated += '"';
        decorated += c;
    }
    decorated += '"';
    return decorated;
}

boost::shared_ptr<CppSQLite3DB> SQLStaticTools::InitDB(const std::string& path, bool /*create*/) {
    // The search database is only ever read, so the file is never created whatever the flag says.
    auto db = boost::shared_ptr<CppSQLite3DB>(new CppSQLite3DB);
    // A NUL would cut the path short and name another file.
    if (path.find('\0') != std::string::npos) return db;
    try {
        db->open(path.c_str());
    } catch (const CppSQLite3Exception&) {
        // Left closed: the caller's first query reports the failure through its own error path.
    }
    return db;
}

}  // namespace SearchPlugin
