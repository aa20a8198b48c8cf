#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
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

// Trim removes the white space of `ctype` from both ends of `text`.
void Trim(std::string& text, const std::ctype<char>& ctype) {
    const auto isSpace = [&ctype](char c) { return ctype.is(std::ctype_base::space, c); };
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    text.erase(last, text.end());
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isSpace));
}

// NextBreak gives the first position from `i` on that holds a CR, LF or NUL byte.
// REQUIRES: buffer[size] is NUL and i <= size.
long NextBreak(const char* buffer, long i, long size) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at a time while they lie inside the buffer. ZeroBytes marks exactly the zero
    // bytes of a word with their high bit, so the first mark is the first break.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7full;
    const auto zeroBytes = [](std::uint64_t v) { return ~(((v & kLows) + kLows) | v | kLows); };
    for (; i + 8 <= size + 1; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, buffer + i, sizeof(word));
        const std::uint64_t marks =
            zeroBytes(word) | zeroBytes(word ^ (kOnes * '\n')) | zeroBytes(word ^ (kOnes * '\r'));
        if (marks != 0) return i + __builtin_ctzll(marks) / 8;
    }
#endif
    while (buffer[i] != '\0' && !IsLineBreak(buffer[i])) ++i;
    return i;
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
    : m_isValid(true),
      m_current(SymbolRows::End()),
      m_observer(nullptr),
      m_settings(&settings),
      m_ctype(nullptr),
      m_placeValid(false),
      m_parsing(false) {
    m_creator = boost::make_shared<SymbolsDataSourceConfigurationCreator>(settings);
    UseGlobalLocale();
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
    m_current = m_symbols.Begin();
    return !m_symbols.AtEnd(m_current);
}

bool CSymbolDataProvider::GetNext(SearchPlugin::CRow& row) {
    SearchPlugin::PerfCounter counter(kClassName, "GetNext");
    if (m_symbols.AtEnd(m_current)) return false;

    // The cells come in column order, so each lands right after the one before it.
    auto hint = row.end();
    m_current = m_symbols.Read(m_current, [&](std::uint32_t column, const char* text, size_t size) {
        hint = std::next(row.insert_or_assign(hint, m_rowColumns[column], std::string(text, size)));
    });

    // Every row of a search carries the same place information: serialise it once.
    const char* type = GetType();
    if (!m_placeValid || m_placeType != type || m_placeName != m_dsName) {
        SearchPlugin::PlaceInfo placeInfo;
        placeInfo[SearchPlugin::PlaceInfo::PI_KEYWORD_DSTYPE] = type;
        placeInfo[SearchPlugin::PlaceInfo::PI_KEYWORD_DSNAME] = m_dsName;
        placeInfo[SearchPlugin::PlaceInfo::PI_KEYWORD_SYMBOL] = kSymbolColumn;
        m_placeText = placeInfo.Serialize();
        m_placeType = type;
        m_placeName = m_dsName;
        m_placeValid = true;
    }
    row[GetColumn(SearchPlugin::PlaceInfo::PI_COLUMN_NAME)] = m_placeText;
    row[GetColumn(kDuplicatedColumn)] = "Uninitialized";

    return !m_symbols.AtEnd(m_current);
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
    m_symbols.Clear();
    m_rowColumns.clear();
    m_rowColumnNumbers.clear();
    // Nothing to fetch until the new rows stand, also when parsing throws before GetFirst sets it.
    m_current = SymbolRows::End();
    UseGlobalLocale();

    // Column sets only grow, so what GetColumn remembers holds for the whole of this parse.
    m_knownColumns.clear();
    m_knownColumnsSource = m_dsName;
    struct Parsing {
        bool& flag;
        ~Parsing() { flag = false; }
    } parsing{m_parsing};
    m_parsing = true;

    CSymbolFinder finder;
    finder.SearchSymbols(m_dataSources[m_dsName].path.c_str(), false, false);
    for (const std::string& name : finder.GetSymbols()) {
        ClearSymbol();
        ParseSymbol(m_dataSources[m_dsName].path, name);
        if (!m_symbol.empty()) StoreSymbol();
    }
    return true;
}

SearchPlugin::CColumnSet::const_iterator CSymbolDataProvider::GetColumn(const std::string& name) {
    // While a search parses, a name seen before is answered from its exact spelling, which saves the
    // record lookup and the case-insensitive walk of the column set.
    const bool remember = m_parsing && m_dsName == m_knownColumnsSource;
    if (remember) {
        const auto known = m_knownColumns.find(name);
        if (known != m_knownColumns.end()) return known->second;
    }
    const auto column = FindOrAddColumn(name);
    if (remember) m_knownColumns.emplace(name, column);
    return column;
}

SearchPlugin::CColumnSet::const_iterator CSymbolDataProvider::FindOrAddColumn(const std::string& name) {
    SearchPlugin::CColumnSet& columns = m_dataSources[m_dsName].columns;
    // The set compares by name alone, so an existing column of any kind is found, not duplicated.
    // The probe keeps its capacity, so finding a known column allocates nothing.
    m_columnProbe.first.assign(name);
    const auto found = columns.find(m_columnProbe);
    if (found != columns.end()) return found;
    const auto inserted = columns.insert(SearchPlugin::CColumn(name, 1)).first;
    if (m_observer != nullptr) m_observer->OnColumnAdded();
    return inserted;
}

void CSymbolDataProvider::SetCell(SearchPlugin::CColumnSet::const_iterator column, const char* text,
                                  size_t size) {
    const auto at = m_symbol.lower_bound(column);
    if (at != m_symbol.end() && !m_symbol.key_comp()(column, at->first)) {
        at->second.assign(text, size);
        return;
    }
    if (m_spareCells.empty()) {
        m_symbol.emplace_hint(at, column, std::string(text, size));
        return;
    }
    SearchPlugin::CRow::node_type node = std::move(m_spareCells.back());
    m_spareCells.pop_back();
    node.key() = column;
    node.mapped().assign(text, size);
    m_symbol.insert(at, std::move(node));
}

void CSymbolDataProvider::ClearSymbol() {
    // A few nodes of modest size are kept; a huge cell's text is not held past its symbol.
    constexpr size_t kSpareCells = 256;
    constexpr size_t kSpareText = 4096;
    while (!m_symbol.empty()) {
        SearchPlugin::CRow::node_type node = m_symbol.extract(m_symbol.begin());
        if (m_spareCells.size() < kSpareCells && node.mapped().capacity() <= kSpareText)
            m_spareCells.push_back(std::move(node));
    }
}

void CSymbolDataProvider::StoreSymbol() {
    m_rowCells.clear();
    for (const auto& cell : m_symbol) {
        const auto number =
            m_rowColumnNumbers.emplace(&*cell.first, static_cast<std::uint32_t>(m_rowColumns.size()));
        if (number.second) m_rowColumns.push_back(cell.first);
        m_rowCells.push_back(SymbolRows::Cell{number.first->second, cell.second.data(), cell.second.size()});
    }
    m_symbols.Add(m_rowCells.data(), m_rowCells.size());
}

void CSymbolDataProvider::UseGlobalLocale() {
    m_locale = std::locale();
    m_ctype = &std::use_facet<std::ctype<char>>(m_locale);
}

void CSymbolDataProvider::ParseSymbol(const std::string& dir, const std::string& name) {
    char* buffer = nullptr;
    long size = 0;
    if (!ReadSymbolFile(dir, name, buffer, size)) return;
    // Freed whatever the parse throws; an override may hand back no buffer at all.
    const std::unique_ptr<char[]> owner(buffer);
    if (buffer != nullptr && size >= 0) ScanLines(buffer, size);
    const std::string symbol = PrepareSymbolValue(name);
    SetCell(GetColumn(kSymbolColumn), symbol.data(), symbol.size());
}

bool CSymbolDataProvider::ReadSymbolFile(const std::string& dir, const std::string& name, char*& buffer,
                                         long& size) {
    m_path.assign(dir).append("/sym/").append(name);
    // Non-blocking, so that a FIFO named like a symbol cannot stall the search before fstat sees it.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
    m_symbolText.assign(m_dsName).append(":").append(name);
    return SearchPlugin::CMultiValueTagger::Tag(m_symbolText);
}

void CSymbolDataProvider::ParseULine(const std::string& line, bool continued) {
    if (line.size() < 2 || line[0] != 'U' || line[1] != ' ') return;

    // The property text follows the seventh space; the six fields before it are short, so they are
    // counted byte by byte and not read.
    size_t position = 2;
    for (int spaces = 1; spaces < 7; ++position) {
        if (position == line.size()) return;
        if (line[position] == ' ') ++spaces;
    }

    const size_t equals = line.find('=', position);
    if (equals == std::string::npos) {
        m_name.assign(line, position, std::string::npos);
        m_value.clear();
    } else {
        m_name.assign(line, position, equals - position);
        m_value.assign(line, equals + 1, std::string::npos);
    }
    if (continued) {
        RemoveLineFeeds(m_name);
        RemoveLineFeeds(m_value);
    }
    Trim(m_name, *m_ctype);
    Trim(m_value, *m_ctype);

    const std::string column = m_settings->GetPropertyColumnName(m_name);
    SetCell(GetColumn(column), m_value.data(), m_value.size());
}

void CSymbolDataProvider::ScanLines(char* buffer, long size) {
    // One line text for the whole file, taken from the provider's spare so that its capacity
    // carries over; a local keeps it apart from a parse that a line reader might start.
    std::string line;
    line.swap(m_spareLine);
    long lineStart = 0;
    bool continued = false;
    // Position `size` holds the terminating NUL, so the last line ends like every other.
    for (long i = NextBreak(buffer, 0, size); i <= size; i = NextBreak(buffer, i, size)) {
        const char c = buffer[i];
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
            line.clear();
            line.append(buffer + lineStart, static_cast<size_t>(i - lineStart));
            ParseULine(line, continued);
            continued = false;
        }
        // The rest of a CR/LF run holds only empty lines: step over it at once, not byte by byte.
        lineStart = c == '\0' ? i + 1 : runEnd;
        i = lineStart;
        if (i > size) break;
    }
    m_spareLine.swap(line);
}

}  // namespace FreeFormSearch
