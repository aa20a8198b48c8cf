#include "tools/ffsearch/IndexedSearch.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/pg/ServerLocation.h"
#include "tools/ffsearch/HelpText.h"
#include "tools/ffsearch/LibraryCheck.h"

namespace ffsearch {
namespace {

// AbsoluteFromHere gives `path` made absolute from the current folder, as it stands otherwise.
std::string AbsoluteFromHere(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char folder[PATH_MAX];
    return ::getcwd(folder, sizeof folder) != nullptr ? std::string(folder) + "/" + path : path;
}

// AbsolutePath gives `path` resolved (links, "..") when it exists, else made absolute as it stands,
// so that one library named two ways has one index.
std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    return AbsoluteFromHere(path);
}

// MakeFolder makes `path` for this user alone, unless it is there.
bool MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

bool IsNetworkFileSystem(const std::string& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x6969:      // NFS
        case 0x517b:      // SMB
        case 0xff534d42:  // CIFS
        case 0xfe534d42:  // SMB2
        case 0x564c:      // NCP
        case 0x65735546:  // FUSE (sshfs and the like)
            return true;
        default:
            return false;
    }
}

// Hash64 is FNV-1a: it names the index file after its key.
unsigned long long Hash64(const std::string& text) {
    unsigned long long hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

// ToolStamp tells this build of the tool from another, which may give other rows.
std::string ToolStamp() {
    const std::vector<SFileStamp> self = StampFiles({"/proc/self/exe"});
    char text[128];
    std::snprintf(text, sizeof text, "%llu:%llu:%llu:%lld.%09lld", self[0].device, self[0].inode, self[0].size,
                  self[0].seconds, self[0].nanoseconds);
    return text;
}

}  // namespace

std::optional<SIndexPlace> IndexPlace(const SOptions& options) {
    std::string cache;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (xdg != nullptr && xdg[0] == '/')
        cache = xdg;
    else if (home != nullptr && home[0] == '/')
        cache = std::string(home) + "/.cache";
    else
        return std::nullopt;
    const std::string folder = cache + "/ffsearch";
    if (!MakeFolder(cache) || !MakeFolder(folder)) return std::nullopt;
    // An index on the library's share would be another user's to read and to damage.
    struct stat library {}, here {};
    if (::stat(options.library.c_str(), &library) == 0 && ::stat(folder.c_str(), &here) == 0 &&
        library.st_dev == here.st_dev && IsNetworkFileSystem(folder))
        return std::nullopt;

    SIndexPlace place;
    std::string& key = place.key;
    key = VersionText() + "tool " + ToolStamp() + "\n";
    key += "library " + AbsolutePath(options.library) + "\n";
    key += "search database " + AbsolutePath(SearchDatabasePath(options)) + "\n";
    key += "table " + options.table + "\nscheme " + options.scheme + "\n";
    key += "configuration " + AbsolutePath(options.configurationFile) + "\n";
    for (const auto& [property, column] : options.columnNames) key += "map " + property + "=" + column + "\n";
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx.index", Hash64(key));
    place.path = folder + name;
    return place;
}

CIndexedSearch::CIndexedSearch(const SOptions& options, FOpen open) : m_options(options), m_open(std::move(open)) {
    if (!options.useIndex || options.indexLimit == 0) return;
    if (options.maxCount != 0 || options.limit != 0) return;
    if (ffsplatform::IsServerLocation(options.library) || ffsplatform::IsServerLocation(SearchDatabasePath(options)))
        return;
    m_place = IndexPlace(options);
    if (!m_place) return;
    m_index = CRowIndex::Open(m_place->path, m_place->key);
    if (m_index) return;
    // The files named before the library opens are stamped before it reads them, so that one
    // replaced meanwhile makes the index stale rather than wrong.
    std::vector<std::string> named = {options.library, SearchDatabasePath(options)};
    if (!options.configurationFile.empty()) named.push_back(options.configurationFile);
    for (std::string& path : named) path = AbsoluteFromHere(path);
    m_namedStamps = StampFiles(named);
    // Without a thread for it, Prepare stamps the folders itself.
    try {
        m_symbolStamps = std::async(std::launch::async, &StampSymbolFolders,
                                    AbsoluteFromHere(SymbolLibsFolder(options.library)));
    } catch (const std::system_error&) {
    }
}

const SIndexedLibrary* CIndexedSearch::Alone() const {
    return m_index && m_index->Library().clean ? &m_index->Library() : nullptr;
}

const SSourceConfiguration* CIndexedSearch::Configuration(const SDataSourceName& dataSource) const {
    return m_index ? m_index->Find(dataSource.type, dataSource.name) : nullptr;
}

void CIndexedSearch::Prepare(const std::vector<SSearchPlan>& plans, bool usable, const CCentralLibrary& library,
                             bool clean, std::size_t recorders) {
    if (!usable || !m_place) {
        m_index.reset();
        return;
    }
    for (const SSearchPlan& plan : plans)
        if (m_index && m_index->Find(plan.type, plan.name) == nullptr) m_index.reset();
    if (m_index) return;
    // The stamps are taken before the pass reads any file, so that a file changed during it makes
    // the index stale rather than wrong.
    SLibrarySources sources = LibrarySources(m_options, library);
    // Stamps are checked from whatever folder a later search runs in.
    for (auto* paths : {&sources.files, &sources.symbolFolders})
        for (std::string& path : *paths)
            if ((path = AbsoluteFromHere(path)).front() != '/') return;
    std::vector<SFileStamp> files = StampFiles(sources.files);
    for (SFileStamp& stamp : files)
        for (const SFileStamp& early : m_namedStamps)
            if (early.path == stamp.path) stamp = early;
    // The folders stamped while the library opened, the others now; all before the pass.
    std::map<std::string, std::vector<SFileStamp>> early;
    try {
        if (m_symbolStamps.valid()) early = m_symbolStamps.get();
    } catch (const std::system_error&) {
        // It could not start the threads that stat: the folders are stamped below.
    }
    for (const std::string& folder : sources.symbolFolders) {
        const auto stamped = early.find(folder);
        if (stamped != early.end())
            files.insert(files.end(), stamped->second.begin(), stamped->second.end());
        else if (!StampSymbolFolder(folder, files))
            return;
    }
    if (!library.IsCurrent()) return;
    m_builder = CRowIndexBuilder::Start(m_place->path, m_place->key, std::move(files), {library.Names(), clean},
                                        m_options.indexLimit, &IsShownColumn, plans.size(), recorders);
}

SSearchOutcome CIndexedSearch::Search(const SSearchPlan& plan, std::size_t position, const CTextMatcher& matcher,
                                      IResultWriter& writer, IRowProgress& progress) {
    if (m_index) {
        bool damaged = false;
        const SSearchOutcome outcome = SearchIndexedDataSource(plan, matcher, m_options.loadedOnly, writer, progress,
                                                               *m_index, [&]() -> CHostDataSource& { return m_open(plan); },
                                                               damaged);
        // A damaged index goes, and the next search makes it anew.
        if (damaged) {
            m_index.reset();
            ::unlink(m_place->path.c_str());
        }
        return outcome;
    }
    if (m_builder && m_recorder == nullptr) m_recorder = &m_builder->NewRecorder();
    if (plan.dataSource != nullptr)
        return SearchDataSource(plan, matcher, m_options.loadedOnly, writer, progress, m_recorder, position);
    // The index that answered alone was found damaged: the library answers the rest.
    SSearchPlan opened = plan;
    opened.dataSource = &m_open(plan);
    return SearchDataSource(opened, matcher, m_options.loadedOnly, writer, progress, m_recorder, position);
}

void CIndexedSearch::Finish(bool keep) {
    if (!m_builder) return;
    if (!keep) m_builder->Abandon();
    m_builder->Commit();
    m_builder.reset();
}

}  // namespace ffsearch
