#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <locale>
#include <memory>

#include <ffsearch/config/DataSourceConfigurationCreator.h>
#include <ffsearch/host/MultiValue.h>
#include <ffsearch/host/PerfCounter.h>
#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/host/utils/CSymbolFinder.h>
#include <ffsearch/module/CriticalSectionGuard.h>
#include <ffsearch/providers/symbols/CSymbolDataProvider.h>

namespace FreeFormSearch {

namespace {

constexpr const char* kClassName = "CSymbolDataProvider";
constexpr const char* kSymbolColumn = "Symbol";
constexpr const char* kDuplicatedColumn = "Duplicated";

// The file length is a signed 32-bit count: files of 2 GiB or more are not read.
constexpr off_t kMaxSymbolFileSize = std::numeric_limits<std::int32_t>::max();

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// Trim removes the white space of the global locale from both ends of `text`.
void Trim(std::string& text, const std::ctype<char>& ctype) {
    const auto isSpace = [&ctype](char c) { return ctype.is(std::ctype_base::space, c); };
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    text.erase(last, text.end());
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isSpace));
}

// RemoveLineFeeds drops the LF bytes that stand in for continuations, in one pass.
void RemoveLineFeeds(std::string& text) {
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
}

// CloseOnExit closes a file descriptor when the read leaves its scope by any path.
class CloseOnExit {
public:
    explicit CloseOnExit(int fd) : m_fd(fd) {}
    ~CloseOnExit() { ::close(m_fd); }
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    int m_fd;
};

}  // namespace

CSymbolDataProvider::CSymbolDataProvider(const IVelaLibrariesSettings& settings)
    : m_isValid(true), m_current(m_symbols.end()), m_observer(nullptr), m_settings(&settings) {
    m_creator = boost::make_shared<SymbolsDataSourceConfigurationCreator>(settings);
}

CSymbolDataProvider::~CSymbolDataProvider() = default;

bool CSymbolDataProvider::initialize() {
    return IsValid();
}

bool CSymbolDataProvider::Repair(const std::string& /*ds*/) {
    return true;
}

bool CSymbolDataProvider::IsValid() const {
    LumoUtils::CriticalSectionGuard guard(GetLock());
    return m_isValid;
}

const char* CSymbolDataProvider::GetType() const {
    LumoUtils::CriticalSectionGuard guard(GetLock());
    return "Symbols";
}

const SearchPlugin::CNameSet CSymbolDataProvider::GetDSNames() const {
    LumoUtils::CriticalSectionGuard guard(GetLock());
    return m_dsNames;
}

SearchPlugin::CColumnSet CSymbolDataProvider::Columns(const std::string& ds) const {
    LumoUtils::CriticalSectionGuard guard(GetLock());
    // A const query must not grow the registry; an unknown name has no columns either way.
    const auto it = m_dataSources.find(ds);
    return it == m_dataSources.end() ? SearchPlugin::CColumnSet() : it->second.columns;
}

bool CSymbolDataProvider::GetFirst(SearchPlugin::IDataProviderObserver& observer, const std::string& ds) {
    if (!IsValid()) return false;
    SearchPlugin::PerfCounter counter(kClassName, "GetFirst");
    m_observer = &observer;
    m_dsName = ds;
    InitLocalResult();
    m_current = m_symbols.begin();
    return m_current != m_symbols.end();
}

bool CSymbolDataProvider::GetNext(SearchPlugin::CRow& row) {
    SearchPlugin::PerfCounter counter(kClassName, "GetNext");
    if (m_current == m_symbols.end()) return false;

    for (const auto& cell : *m_current) row[GetColumn(cell.first->first)] = cell.second;

    SearchPlugin::PlaceInfo placeInfo;
    placeInfo[SearchPlugin::PlaceInfo::PI_KEYWORD_DSTYPE] = GetType();
    placeInfo[SearchPlugin::PlaceInfo::PI_KEYWORD_DSNAME] = m_dsName;
    placeInfo[SearchPlugin::PlaceInfo::PI_KEYWORD_SYMBOL] = kSymbolColumn;
    row[GetColumn(SearchPlugin::PlaceInfo::PI_COLUMN_NAME)] = placeInfo.Serialize();
    row[GetColumn(kDuplicatedColumn)] = "Uninitialized";

    ++m_current;
    return m_current != m_symbols.end();
}

bool CSymbolDataProvider::IsLive() {
    return false;
}

std::string CSymbolDataProvider::GetRepairDetails(const std::string& /*ds*/) const {
    return std::string();
}

std::int64_t CSymbolDataProvider::GetLastModificationTime(const std::string& /*ds*/) const {
    LumoUtils::CriticalSectionGuard guard(GetLock(), false);
    // Busy or not, there is no time to report; trying keeps the call from ever waiting.
    guard.TryLock();
    return 0;
}

bool CSymbolDataProvider::InitLocalResult() {
    SearchPlugin::PerfCounter counter(kClassName, "InitLocalResult");
    m_symbols.clear();
    // Nothing to fetch until the new rows stand, also when parsing throws before GetFirst sets it.
    m_current = m_symbols.end();

    CSymbolFinder finder;
    finder.SearchSymbols(m_dataSources[m_dsName].path.c_str(), false, false);
    for (const std::string& name : finder.GetSymbols()) {
        m_symbol.clear();
        ParseSymbol(m_dataSources[m_dsName].path, name);
        if (!m_symbol.empty()) m_symbols.push_back(m_symbol);
    }
    return true;
}

SearchPlugin::CColumnSet::const_iterator CSymbolDataProvider::GetColumn(const std::string& name) {
    SearchPlugin::CColumnSet& columns = m_dataSources[m_dsName].columns;
    // The set compares by name alone, so an existing column of any kind is found, not duplicated.
    const auto inserted = columns.insert(SearchPlugin::CColumn(name, 1));
    if (inserted.second && m_observer != nullptr) m_observer->OnColumnAdded();
    return inserted.first;
}

void CSymbolDataProvider::ParseSymbol(const std::string& dir, const std::string& name) {
    char* buffer = nullptr;
    long size = 0;
    if (!ReadSymbolFile(dir, name, buffer, size)) return;
    // Freed whatever the parse throws; an override may hand back no buffer at all.
    const std::unique_ptr<char[]> owner(buffer);
    if (buffer != nullptr && size >= 0) ScanLines(buffer, size);
    m_symbol[GetColumn(kSymbolColumn)] = PrepareSymbolValue(name);
}

bool CSymbolDataProvider::ReadSymbolFile(const std::string& dir, const std::string& name, char*& buffer,
                                         long& size) {
    const std::string path = dir + "/sym/" + name;
    // Non-blocking, so that a FIFO named like a symbol cannot stall the search before fstat sees it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const CloseOnExit closer(fd);

    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    if (status.st_size < 0 || status.st_size > kMaxSymbolFileSize) return false;
    size = static_cast<long>(status.st_size);

    std::unique_ptr<char[]> data(new char[static_cast<size_t>(size) + 1]);
    // One read normally does it; the loop only covers interrupted or short reads.
    long done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data.get() + done, static_cast<size_t>(size - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<long>(got);
    }
    if (done < size) return false;  // the file shrank or failed under us
    data[static_cast<size_t>(size)] = '\0';
    buffer = data.release();
    return true;
}

std::string CSymbolDataProvider::PrepareSymbolValue(const std::string& name) {
    return SearchPlugin::CMultiValueTagger::Tag(m_dsName + ":" + name);
}

void CSymbolDataProvider::ParseULine(const std::string& line, bool continued) {
    if (line.size() < 2 || line[0] != 'U' || line[1] != ' ') return;

    // The property text follows the seventh space; the six fields before it are not read.
    size_t position = 0;
    for (int spaces = 0; spaces < 7; ++spaces) {
        position = line.find(' ', position);
        if (position == std::string::npos) return;
        ++position;
    }

    const size_t equals = line.find('=', position);
    std::string name =
        line.substr(position, equals == std::string::npos ? std::string::npos : equals - position);
    std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    if (continued) {
        RemoveLineFeeds(name);
        RemoveLineFeeds(value);
    }
    // The facet lives as long as a copy of its locale: keep one while trimming.
    const std::locale locale;
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    Trim(name, ctype);
    Trim(value, ctype);

    const std::string column = m_settings->GetPropertyColumnName(name);
    m_symbol[GetColumn(column)] = value;
}

void CSymbolDataProvider::ScanLines(char* buffer, long size) {
    long lineStart = 0;
    bool continued = false;
    // Position `size` holds the terminating NUL, so the last line ends like every other.
    for (long i = 0; i <= size;) {
        const char c = buffer[i];
        if (!IsLineBreak(c) && c != '\0') {
            ++i;
            continue;
        }
        long runEnd = i;  // one past the CR/LF run; a NUL has an empty run and is never continued
        if (c != '\0')
            while (IsLineBreak(buffer[runEnd])) ++runEnd;
        if (c != '\0' && buffer[runEnd] == '+') {
            // The break and its "+" stand as LF bytes, which ParseULine drops again.
            std::fill(buffer + i, buffer + runEnd + 1, '\n');
            continued = true;
            i = runEnd + 1;
            continue;
        }
        buffer[i] = '\0';
        if (i > lineStart) {
            ParseULine(std::string(buffer + lineStart, static_cast<size_t>(i - lineStart)), continued);
            continued = false;
        }
        // The rest of a CR/LF run holds only empty lines: step over it at once, not byte by byte.
        lineStart = c == '\0' ? i + 1 : runEnd;
        i = lineStart;
    }
}

}  // namespace FreeFormSearch
