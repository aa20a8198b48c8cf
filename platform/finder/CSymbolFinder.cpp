#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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

    std::vector<std::string_view> names;
    names.reserve(places.size());
    for (const auto& place : places) names.emplace_back(text.data() + place.first, place.second);
    // string_view compares its bytes as unsigned char: plain byte order, independent of the locale.
    std::sort(names.begin(), names.end());
    for (const std::string_view name : names) m_symbols.emplace_back(name);
    return true;
}
