#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include <ffsearch/host/PlatformApi.h>
#include <ffsearch/host/search/CppSQLite3.h>

namespace SearchPlugin {

/// SQLStaticToolsBase holds the search database library's static helpers.
class FFS_PLATFORM_API SQLStaticToolsBase {
public:
    /// DecorateTable gives `table` quoted as an SQL identifier: in double quotes, each double quote
    /// doubled, so that no table name changes what a statement does.
    static std::string DecorateTable(const std::string& table);
};

/// SQLStaticTools holds the search database library's static database operations.
class FFS_PLATFORM_API SQLStaticTools : public SQLStaticToolsBase {
public:
    /// InitDB gives a database object on `path`: open when the file opens (read-only, never
    /// created), else not open, so that its queries throw CppSQLite3Exception. Never empty.
    static boost::shared_ptr<CppSQLite3DB> InitDB(const std::string& path, bool create);
};

}  // namespace SearchPlugin
