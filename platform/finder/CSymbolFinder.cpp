#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <ffsearch/host/utils/CSymbolFinder.h>

namespace {

// IsRegularEntry tells whether the entry `name` of the open directory is a regular file, following
// links. A failing stat (dangling or looping link, entry gone) counts as not regular.
bool IsRegularEntry(DIR* dir, const dirent* entry) {
    // Most file systems report the type in the entry itself, which saves one stat per symbol.
    if (entry->d_type == DT_REG) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    struct stat status;
    if (::fstatat(::dirfd(dir), entry->d_name, &status, 0) != 0) return false;
    return S_ISREG(status.st_mode);
}

// SortKey is a name with its first sixteen bytes as two big-endian numbers, so that most comparisons
// of the sort compare numbers: names of one library often share their first eight bytes. Names hold
// no NUL byte, so the zeros that pad a short name put it before every longer name that begins with
// it, as byte order does.
struct SortKey {
    std::uint64_t high;
    std::uint64_t low;
    std::string_view name;
};

constexpr size_t kKeyBytes = 16;

// WordAt gives up to eight bytes of `name` from `at` on as a big-endian number, padded with zeros.
std::uint64_t WordAt(std::string_view name, size_t at) {
    if (at >= name.size()) return 0;
    const size_t bytes = std::min<size_t>(name.size() - at, 8);
    std::uint64_t word = 0;
    for (size_t i = 0; i < bytes; ++i)
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[at + i])) << (56 - 8 * i);
    return word;
}

SortKey KeyOf(std::string_view name) {
    return SortKey{WordAt(name, 0), WordAt(name, 8), name};
}

// Before orders keys in the plain byte order of their names, independent of the locale. Equal
// numbers mean both names are equal short ones or share their first sixteen bytes.
bool Before(const SortKey& left, const SortKey& right) {
    if (left.high != right.high) return left.high < right.high;
    if (left.low != right.low) return left.low < right.low;
    // string_view compares its bytes as unsigned char.
    return left.name.substr(std::min(left.name.size(), kKeyBytes)) <
           right.name.substr(std::min(right.name.size(), kKeyBytes));
}

}  // namespace

CSymbolFinder::CSymbolFinder() = default;

CSymbolFinder::~CSymbolFinder() = default;

bool CSymbolFinder::SearchSymbols(const char* path, bool /*reserved1*/, bool /*reserved2*/) {
    m_symbols.clear();
    // An empty path must not turn into the root's "/sym".
    if (path == nullptr || *path == '\0') return false;

    const std::string symDir = std::string(path) + "/sym";
    DIR* dir = ::opendir(symDir.c_str());
    if (dir == nullptr) return false;

    // The names are gathered in one block of text and sorted as views of it, which moves less than
    // sorting strings; the list is made from them once.
    std::string text;
    std::vector<std::pair<size_t, size_t>> places;  // offset and length of each name in `text`
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            ok = errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (!IsRegularEntry(dir, entry)) continue;
        const size_t length = std::strlen(entry->d_name);
        places.emplace_back(text.size(), length);
        text.append(entry->d_name, length);
    }
    ::closedir(dir);
    if (!ok) return false;

    std::vector<SortKey> names;
    names.reserve(places.size());
    for (const auto& place : places)
        names.push_back(KeyOf(std::string_view(text.data() + place.first, place.second)));
    std::sort(names.begin(), names.end(), Before);
    for (const SortKey& key : names) m_symbols.emplace_back(key.name);
    return true;
}
