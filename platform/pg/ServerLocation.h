#pragma once

// Private to the platform layer: not installed.

#include <string>
#include <utility>
#include <vector>

namespace ffsplatform {

/// ServerLocation names a library on a PostgreSQL server as libpq connection keywords and their
/// values (host, port, dbname, service, sslmode, ...). It never holds a password: libpq finds one
/// in its own places (the password file, the service file, the environment, client certificates).
struct ServerLocation {
    std::vector<std::pair<std::string, std::string>> parameters;
    /// The folder that holds the library's SymbolLibs folder, as a descriptor's `library_folder`
    /// line writes it (never passed to libpq); empty when the location does not name one.
    std::string libraryFolder;

    /// Value gives the value of `keyword`, or the empty text when the location does not set it.
    std::string Value(const std::string& keyword) const;
};

/// IsServerUri tells whether `text` is a `postgresql://` or `postgres://` URI; it reads no file.
bool IsServerUri(const std::string& text);

/// IsServerLocation tells whether `text` names a library on a server rather than a library file: a
/// `postgresql://` or `postgres://` URI, or a file whose first line that is not blank or a comment is
/// "[postgresql]" (a library descriptor). It reads at most the start of the file.
bool IsServerLocation(const std::string& text);

/// ReadServerLocation reads the location that `text` names: a URI as libpq reads it, or a library
/// descriptor file, whose lines after "[postgresql]" are `keyword = value` with libpq's connection
/// keywords or `library_folder` (blank lines and lines beginning with '#' are skipped). Gives false,
/// with the reason in `error`, for an unknown keyword, a keyword given twice, a malformed line or
/// URI, an empty `library_folder`, a file over 64 KiB, and for a password (the reason then names the
/// keyword, never its value).
bool ReadServerLocation(const std::string& text, ServerLocation* location, std::string* error);

}  // namespace ffsplatform
