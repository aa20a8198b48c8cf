/*
 * Decides whether a text names a PostgreSQL server and turns it into a list of libpq keywords and
 * values. The text is either a URI, which libpq parses, or the path of a small descriptor file,
 * which is parsed here line by line. Both ways store their pairs through Add, so the same refusals
 * apply to each. IsServerLocation looks only at the start of a file, so a text it accepts can
 * still fail in ReadServerLocation, which gives the reason.
 */
#include "platform/pg/ServerLocation.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>

namespace ffsplatform {
namespace {

// ReadDescriptor asks for one byte more than this, which tells a file of exactly 65536 bytes
// (accepted) from a longer one (refused).
constexpr std::size_t kMaxDescriptorBytes = 64 * 1024;
constexpr char kSection[] = "[postgresql]";
// The one keyword of a descriptor that is this system's own rather than libpq's.
constexpr char kLibraryFolder[] = "library_folder";

struct OptionsDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsDeleter>;

// Searching backwards from position 0 can match only at the start of the text. The scheme must be
// in lower case.
bool IsUri(const std::string& text) {
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

// Removing '\r' lets files with CRLF line ends read like those with LF. A blank text returns early
// because substr would throw on npos.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// ReadRegularFile reads up to `limit` bytes of `path` into `bytes`; false for anything but a regular
// file, which is then not waited on (a FIFO) or read (a device).
bool ReadRegularFile(const std::string& path, std::size_t limit, std::string* bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    // The check is made on the open descriptor, not on the path, so the file examined is the one
    // read even if the path is replaced meanwhile.
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    bytes->clear();
    if (regular) {
        bytes->resize(limit);
        std::size_t size = 0;
        // A read may give fewer bytes than asked, so reading goes on until the limit is reached or
        // nothing more comes; the resize below drops the unused tail.
        for (ssize_t got; size < limit && (got = ::read(fd, &(*bytes)[size], limit - size)) > 0;)
            size += static_cast<std::size_t>(got);
        bytes->resize(size);
    }
    ::close(fd);
    return regular;
}

// Expects a trimmed line: an indented '#' would not count as a comment.
bool IsSkipped(const std::string& line) { return line.empty() || line[0] == '#'; }

// The keywords that libpq knows, as this libpq build reports them.
const std::set<std::string>& KnownKeywords() {
    // Built once, at the first call. The array from libpq ends with an entry whose keyword is
    // null.
    static const std::set<std::string> known = [] {
        std::set<std::string> names;
        const Options defaults(PQconndefaults());
        for (const PQconninfoOption* o = defaults.get(); o != nullptr && o->keyword != nullptr; ++o)
            names.insert(o->keyword);
        return names;
    }();
    return known;
}

bool Add(const std::string& keyword, const std::string& value, ServerLocation* location, std::string* error) {
    // This test comes first because libpq knows 'password' too, so the next one would let it
    // through.
    if (keyword == "password") {
        *error = "a library location may not hold a password (keyword 'password'): give it in the "
                 "password file, the service file or the environment";
        return false;
    }
    if (KnownKeywords().count(keyword) == 0) {
        *error = "unknown connection keyword '" + keyword + "'";
        return false;
    }
    for (const auto& parameter : location->parameters)
        if (parameter.first == keyword) {
            *error = "connection keyword '" + keyword + "' is given twice";
            return false;
        }
    location->parameters.emplace_back(keyword, value);
    return true;
}

bool ReadUri(const std::string& uri, ServerLocation* location, std::string* error) {
    char* message = nullptr;
    const Options options(PQconninfoParse(uri.c_str(), &message));
    if (!options) {
        *error = message != nullptr ? Trim(message) : "the URI cannot be read";
        PQfreemem(message);
        return false;
    }
    for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o)
        if (o->val != nullptr && !Add(o->keyword, o->val, location, error)) return false;
    return true;
}

bool ReadDescriptor(const std::string& path, ServerLocation* location, std::string* error) {
    std::string bytes;
    if (!ReadRegularFile(path, kMaxDescriptorBytes + 1, &bytes)) {
        *error = "cannot read " + path;
        return false;
    }
    if (bytes.size() > kMaxDescriptorBytes) {
        *error = path + " is larger than a library descriptor may be (64 KiB)";
        return false;
    }
    bool inSection = false;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        // The last line may lack its newline; start then passes the end and the loop stops.
        if (end == std::string::npos) end = bytes.size();
        const std::string line = Trim(bytes.substr(start, end - start));
        start = end + 1;
        // Skipped lines are counted too, so that the numbers in messages match the file.
        ++lineNumber;
        if (IsSkipped(line)) continue;
        if (!inSection) {
            // The first line that is neither blank nor a comment must be the section header.
            // Leaving the loop here gives the same message as a file with no such line.
            if (line != kSection) break;
            inSection = true;
            continue;
        }
        // Only the first '=' separates, so a value may hold more of them: "options = -c geqo=off"
        // gives the value "-c geqo=off".
        const auto equals = line.find('=');
        const std::string keyword = equals == std::string::npos ? std::string() : Trim(line.substr(0, equals));
        if (keyword.empty()) {
            *error = path + ":" + std::to_string(lineNumber) + ": expected 'keyword = value'";
            return false;
        }
        const std::string value = Trim(line.substr(equals + 1));
        // Taken out before Add, which would refuse it as unknown to libpq. An empty folder is an
        // error, since an empty libraryFolder marks one not yet given.
        if (keyword == kLibraryFolder) {
            if (value.empty() || !location->libraryFolder.empty()) {
                *error = path + ":" + std::to_string(lineNumber) + ": " +
                         (value.empty() ? "keyword 'library_folder' needs a folder"
                                        : "keyword 'library_folder' is given twice");
                return false;
            }
            location->libraryFolder = value;
            continue;
        }
        if (!Add(keyword, value, location, error)) {
            *error = path + ":" + std::to_string(lineNumber) + ": " + *error;
            return false;
        }
    }
    if (!inSection) {
        *error = path + " is not a library descriptor (its first line is not " + kSection + ")";
        return false;
    }
    return true;
}

}  // namespace

bool IsServerUri(const std::string& text) { return IsUri(text); }

// An absent keyword and one given with an empty value both yield an empty string; libpq's defaults
// are not filled in.
std::string ServerLocation::Value(const std::string& keyword) const {
    for (const auto& parameter : parameters)
        if (parameter.first == keyword) return parameter.second;
    return std::string();
}

bool IsServerLocation(const std::string& text) {
    if (IsUri(text)) return true;
    // A descriptor names its section near its start; a library file is binary from its first byte.
    std::string head;
    if (!ReadRegularFile(text, 4096, &head)) return false;
    for (std::size_t start = 0; start < head.size();) {
        std::size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        const std::string line = Trim(head.substr(start, end - start));
        start = end + 1;
        // The first line that is not skipped decides, so the rest of the head is not examined.
        if (!IsSkipped(line)) return line == kSection;
    }
    return false;
}

bool ReadServerLocation(const std::string& text, ServerLocation* location, std::string* error) {
    // Without clearing, pairs left from an earlier reading would be reported as given twice. After
    // a failure the location may hold the pairs read before the error.
    location->parameters.clear();
    location->libraryFolder.clear();
    return IsUri(text) ? ReadUri(text, location, error) : ReadDescriptor(text, location, error);
}

}  // namespace ffsplatform
