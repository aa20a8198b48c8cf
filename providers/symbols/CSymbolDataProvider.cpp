#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include <ffsearch/config/DataSourceConfigurationCreator.h>
#include <ffsearch/host/MultiValue.h>
#include <ffsearch/host/PerfCounter.h>
#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/host/utils/CSymbolFinder.h>
#include <ffsearch/module/CriticalSectionGuard.h>
#include <ffsearch/providers/symbols/CSymbolDataProvider.h>
#include <ffsearch/providers/symbols/CSymbolDataProviderCL.h>

namespace FreeFormSearch {

namespace {

constexpr const char* kClassName = "CSymbolDataProvider";
constexpr const char* kSymbolColumn = "Symbol";
constexpr const char* kDuplicatedColumn = "Duplicated";
constexpr const char* kUninitialized = "Uninitialized";

// The file length is a signed 32-bit count: files of 2 GiB or more are not read.
constexpr off_t kMaxSymbolFileSize = std::numeric_limits<std::int32_t>::max();

// A directory opened only to open files inside it.
#ifdef O_PATH
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// Trimmed gives `text` without the white space of `ctype` at both ends.
inline std::string_view Trimmed(std::string_view text, const std::ctype<char>& ctype) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && ctype.is(std::ctype_base::space, text[first])) ++first;
    while (last > first && ctype.is(std::ctype_base::space, text[last - 1])) --last;
    return text.substr(first, last - first);
}

// BreakFinder gives the CR, LF and NUL bytes of buffer[0..size] one after the other. It keeps the
// marks of the sixteen bytes it looked at last, so the short lines of a symbol file cost at most one
// load each. REQUIRES: buffer[size] is NUL, and each position asked for lies past every byte changed
// since the call before.
class BreakFinder {
public:
    BreakFinder(const char* buffer, long size) : m_buffer(buffer), m_size(size) {}

    // Next gives the first position from `i` on that holds a CR, LF or NUL byte. REQUIRES: i <= size.
    long Next(long i) {
#if defined(__SSE2__)
        if (i >= m_base && i < m_base + 16) {
            const unsigned marks = m_marks >> (i - m_base);
            if (marks != 0) return i + __builtin_ctz(marks);
            i = m_base + 16;
        }
        // Sixteen bytes at a time while they lie inside the buffer.
        const __m128i lineFeeds = _mm_set1_epi8('\n');
        const __m128i returns = _mm_set1_epi8('\r');
        const __m128i zeros = _mm_setzero_si128();
        for (; i + 16 <= m_size + 1; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_buffer + i));
            const __m128i breaks =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeeds), _mm_cmpeq_epi8(bytes, returns)),
                             _mm_cmpeq_epi8(bytes, zeros));
            m_base = i;
            m_marks = static_cast<unsigned>(_mm_movemask_epi8(breaks));
            if (m_marks != 0) return i + __builtin_ctz(m_marks);
        }
#endif
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // Eight bytes at a time while they lie inside the buffer. ZeroBytes marks exactly the zero
        // bytes of a word with their high bit, so the first mark is the first break.
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7full;
        const auto zeroBytes = [](std::uint64_t v) { return ~(((v & kLows) + kLows) | v | kLows); };
        for (; i + 8 <= m_size + 1; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, m_buffer + i, sizeof(word));
            const std::uint64_t marks =
                zeroBytes(word) | zeroBytes(word ^ (kOnes * '\n')) | zeroBytes(word ^ (kOnes * '\r'));
            if (marks != 0) return i + __builtin_ctzll(marks) / 8;
        }
#endif
        while (m_buffer[i] != '\0' && !IsLineBreak(m_buffer[i])) ++i;
        return i;
    }

private:
    const char* m_buffer;
    long m_size;
    long m_base = -32;     // where the marked sixteen bytes begin; none are marked at first
    unsigned m_marks = 0;  // bit k set: m_buffer[m_base + k] is a break
};

// NextPropertyStart gives the first position from `from` on where a line begins with "U ", or `size`
// when none does. A "U" right after a CR, LF or NUL byte, or at the start, always begins a logical
// line, as only a "+" continues one; so the lines between need no cutting.
// REQUIRES: buffer[size] is NUL and from <= size.
long NextPropertyStart(const char* buffer, long from, long size) {
    while (from < size) {
        const void* found = std::memchr(buffer + from, 'U', static_cast<size_t>(size - from));
        if (found == nullptr) break;
        const long at = static_cast<const char*>(found) - buffer;
        if (buffer[at + 1] == ' ' && (at == 0 || buffer[at - 1] == '\0' || IsLineBreak(buffer[at - 1])))
            return at;
        from = at + 1;
    }
    return size;
}

// SeventhSpace gives the position of the seventh space of `line`, or npos when it has fewer.
size_t SeventhSpace(std::string_view line) {
#if defined(__SSE2__)
    // The fields before the property text are short: the first 32 bytes mostly hold all seven.
    if (line.size() >= 32) {
        const __m128i spaces = _mm_set1_epi8(' ');
        const auto low = reinterpret_cast<const __m128i*>(line.data());
        std::uint32_t marks =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(low), spaces))) |
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(low + 1), spaces)))
                << 16;
        for (int k = 0; k < 6; ++k) marks &= marks - 1;  // drops the first six
        if (marks != 0) return static_cast<size_t>(__builtin_ctz(marks));
    }
#endif
    int spaces = 0;
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == ' ' && ++spaces == 7) return i;
    return std::string_view::npos;
}

// RemoveLineFeeds drops the LF bytes that stand in for continuations from text[0..size), in place,
// and gives the length left.
size_t RemoveLineFeeds(char* text, size_t size) {
    return static_cast<size_t>(std::remove(text, text + size, '\n') - text);
}

// SetText makes `to` hold text[0..size), in the bytes it has while they suffice: cheaper than assign
// for the short texts of a row. REQUIRES: `text` lies outside `to`.
inline void SetText(std::string& to, const char* text, size_t size) {
    if (size > to.capacity()) {
        to.assign(text, size);
        return;
    }
    to.resize(size);
    if (size > 0) std::memcpy(&to[0], text, size);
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

// RegularFileSize gives the length of the open file `fd` when it is a regular file below 2 GiB.
bool RegularFileSize(int fd, long& size) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    if (status.st_size < 0 || status.st_size > kMaxSymbolFileSize) return false;
    size = static_cast<long>(status.st_size);
    return true;
}

// ReadFully reads up to `count` bytes into `data`, going on after interrupted and short reads, and
// gives the number read; -1 when the first read fails.
long ReadFully(int fd, char* data, long count) {
    long done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, data + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && done == 0) return -1;
        if (got <= 0) break;
        done += static_cast<long>(got);
    }
    return done;
}

}  // namespace

CSymbolDataProvider::CSymbolDataProvider(const IVelaLibrariesSettings& settings)
    : m_isValid(true),
      m_current(SymbolRows::End()),
      m_observer(nullptr),
      m_settings(&settings),
      m_collecting(false),
      m_ctype(nullptr),
      m_placeValid(false),
      m_parsing(false),
      m_symDir(-1),
      m_fixedColumnsValid(false),
      m_ownedSearch(false),
      m_lastShape(0),
      m_symbolColumnValid(false) {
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

    m_nextCells.clear();
    m_current = m_symbols.Read(m_current, [&](std::uint32_t column, const char* text, size_t size) {
        m_nextCells.push_back(SymbolRows::Cell{column, text, size});
    });
    PrepareFixedCells();

    // An empty row is made as a copy of a kept row of the same columns, which places every cell
    // without comparing column names: the kept row's property cells take the texts first, in column
    // order, in strings whose capacity carries over from row to row.
    if (row.empty()) {
        if (RowShapeEntry* shape = RowShape()) {
            for (size_t i = 0; i < shape->texts.size(); ++i)
                SetText(*shape->texts[i], m_nextCells[i].text, m_nextCells[i].size);
            row = shape->row;
            const bool more = !m_symbols.AtEnd(m_current);
            // The kept rows hold texts of this search: they go with its last row.
            if (!more) m_rowShapes.clear();
            return more;
        }
    }

    // The cells come in column order, so each lands right after the one before it. The text is made
    // in its node; a cell the row holds already is overwritten.
    auto hint = row.end();
    for (const SymbolRows::Cell& cell : m_nextCells) {
        const size_t before = row.size();
        hint = row.try_emplace(hint, m_rowColumns[cell.column], cell.text, cell.size);
        if (row.size() == before) hint->second.assign(cell.text, cell.size);
        ++hint;
    }
    row[m_placeColumn] = m_placeText;
    row[m_duplicatedColumn] = kUninitialized;
    const bool more = !m_symbols.AtEnd(m_current);
    if (!more) m_rowShapes.clear();
    return more;
}

void CSymbolDataProvider::PrepareFixedCells() {
    // For this class's own objects nothing can change the type or the data source during a search,
    // so what its first row set up holds for the rest of it.
    if (m_fixedColumnsValid && m_ownedSearch) return;

    // Every row of a search carries the same place information: serialise it once.
    const char* type = GetType();
    // The type text holds no NUL, so strcmp compares it whole, without measuring it first.
    if (!m_placeValid || std::strcmp(m_placeType.c_str(), type) != 0 || m_placeName != m_dsName) {
        SearchPlugin::PlaceInfo placeInfo;
        placeInfo[SearchPlugin::PlaceInfo::PI_KEYWORD_DSTYPE] = type;
        placeInfo[SearchPlugin::PlaceInfo::PI_KEYWORD_DSNAME] = m_dsName;
        placeInfo[SearchPlugin::PlaceInfo::PI_KEYWORD_SYMBOL] = kSymbolColumn;
        m_placeText = placeInfo.Serialize();
        m_placeType = type;
        m_placeName = m_dsName;
        m_placeValid = true;
        m_rowShapes.clear();
    }
    // The two fixed columns are looked up (and added, and announced) at the first row of a search;
    // the later rows of the same search reuse them.
    if (!m_fixedColumnsValid || m_dsName != m_fixedColumnsSource) {
        m_placeColumn = GetColumn(SearchPlugin::PlaceInfo::PI_COLUMN_NAME);
        m_duplicatedColumn = GetColumn(kDuplicatedColumn);
        m_fixedColumnsSource = m_dsName;
        m_fixedColumnsValid = true;
        m_rowShapes.clear();
    }
}

CSymbolDataProvider::RowShapeEntry* CSymbolDataProvider::RowShape() {
    const auto sameColumns = [&](const RowShapeEntry& shape) {
        if (shape.columns.size() != m_nextCells.size()) return false;
        for (size_t i = 0; i < m_nextCells.size(); ++i)
            if (shape.columns[i] != m_nextCells[i].column) return false;
        return true;
    };
    if (m_lastShape < m_rowShapes.size() && sameColumns(m_rowShapes[m_lastShape]))
        return &m_rowShapes[m_lastShape];
    for (size_t i = 0; i < m_rowShapes.size(); ++i)
        if (sameColumns(m_rowShapes[i])) {
            m_lastShape = i;
            return &m_rowShapes[i];
        }

    // A search keeps the shapes of its first few kinds of rows; rows of other columns are written
    // cell by cell. A shape needs its property columns apart from the fixed ones, as a fixed cell
    // replaces a property cell of its column.
    constexpr size_t kMaxRowShapes = 16;
    if (m_rowShapes.size() >= kMaxRowShapes) return nullptr;
    const SearchPlugin::SColumnIteratorComparer before;
    const auto same = [&](SearchPlugin::CColumnSet::const_iterator a,
                          SearchPlugin::CColumnSet::const_iterator b) {
        return !before(a, b) && !before(b, a);
    };
    for (const SymbolRows::Cell& cell : m_nextCells)
        if (same(m_rowColumns[cell.column], m_placeColumn) ||
            same(m_rowColumns[cell.column], m_duplicatedColumn))
            return nullptr;
    RowShapeEntry shape;
    auto hint = shape.row.end();
    for (const SymbolRows::Cell& cell : m_nextCells) {
        shape.columns.push_back(cell.column);
        hint = std::next(shape.row.try_emplace(hint, m_rowColumns[cell.column]));
    }
    shape.row.try_emplace(m_placeColumn, m_placeText);
    shape.row.try_emplace(m_duplicatedColumn, kUninitialized);
    // The texts are handed out one per property entry, so no two cells may share one.
    if (shape.row.size() != m_nextCells.size() + 2) return nullptr;
    // The nodes of a map stay where they are when the map moves, so the pointers stay valid; the
    // vector of shapes moves its entries as it grows, never copies them.
    static_assert(std::is_nothrow_move_constructible<RowShapeEntry>::value,
                  "shapes move when the vector grows");
    for (auto& entry : shape.row)
        if (entry.first != m_placeColumn && entry.first != m_duplicatedColumn)
            shape.texts.push_back(&entry.second);
    m_rowShapes.push_back(std::move(shape));
    m_lastShape = m_rowShapes.size() - 1;
    return &m_rowShapes.back();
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
    m_rowColumnRanks.clear();
    m_pendingColumns.clear();
    // Nothing to fetch until the new rows stand, also when parsing throws before GetFirst sets it.
    m_current = SymbolRows::End();
    UseGlobalLocale();

    // Column sets only grow, so what GetColumn remembers holds for the whole of this parse.
    m_knownColumns.Clear();
    m_knownProperties.Clear();
    m_knownColumnsSource = m_dsName;
    m_fixedColumnsValid = false;
    m_symbolColumnValid = false;
    m_rowShapes.clear();
    m_ownedSearch = OwnsReading();
    struct Parsing {
        CSymbolDataProvider& provider;
        ~Parsing() { provider.EndParse(); }
    } parsing{*this};
    m_parsing = true;

    const std::string& path = m_dataSources[m_dsName].path;
    CSymbolFinder finder;
    finder.SearchSymbols(path.c_str(), false, false);
    if (!path.empty() && !finder.GetSymbols().empty()) {
        m_symDir = ::open((path + "/sym").c_str(), kDirectoryFlags);
        m_symDirPath = path;
    }
    // Where nothing can replace the parsing steps, nothing can look at m_symbol either: the cells
    // of a symbol are collected as views and packed straight into the stored row.
    m_collecting = OwnsReading();
    if (m_collecting) {
        // Tagging escapes byte by byte, so the tagged text of the data source name and colon, without
        // its closing delimiter, begins every "Symbol" cell of the search.
        m_symbolPrefix = SearchPlugin::CMultiValueTagger::Tag(m_dsName + ":");
        m_symbolPrefix.pop_back();
    }
    for (const std::string& name : finder.GetSymbols()) {
        if (m_collecting) {
            m_pendingCells.clear();
            ParseSymbol(m_dataSources[m_dsName].path, name);
            if (!m_pendingCells.empty()) StorePendingCells();
        } else {
            ClearSymbol();
            ParseSymbol(m_dataSources[m_dsName].path, name);
            if (!m_symbol.empty()) StoreSymbol();
        }
    }
    return true;
}

SearchPlugin::CColumnSet::const_iterator CSymbolDataProvider::GetColumn(const std::string& name) {
    return FindColumn(name).column;
}

inline bool CSymbolDataProvider::Remembers() const {
    // While cells are collected no other class's code can change m_dsName, so it needs no check.
    return m_parsing && (m_collecting || m_dsName == m_knownColumnsSource);
}

CSymbolDataProvider::ColumnRef CSymbolDataProvider::FindColumn(std::string_view name) {
    // While a search parses, a name seen before is answered from its exact spelling, which saves the
    // record lookup and the case-insensitive walk of the column set.
    if (!Remembers()) return ColumnRef{FindOrAddColumn(name), kNoNumber};
    if (const ColumnRef* known = m_knownColumns.Find(name)) return *known;
    const auto column = FindOrAddColumn(name);
    const ColumnRef found{column, RowColumnNumber(column)};
    m_knownColumns.Add(name, found);
    return found;
}

CSymbolDataProvider::ColumnRef CSymbolDataProvider::PropertyColumn(std::string_view name) {
    const bool remember = Remembers();
    if (remember)
        if (const ColumnRef* known = m_knownProperties.Find(name)) return *known;
    m_name.assign(name.data(), name.size());
    const ColumnRef found = FindColumn(m_settings->GetPropertyColumnName(m_name));
    if (remember) m_knownProperties.Add(name, found);
    return found;
}

std::uint32_t CSymbolDataProvider::RowColumnNumber(SearchPlugin::CColumnSet::const_iterator column) {
    // Found first, because emplace would make (and drop) a node for every known column.
    const auto found = m_rowColumnNumbers.find(&*column);
    if (found != m_rowColumnNumbers.end()) return found->second;
    const auto number = static_cast<std::uint32_t>(m_rowColumns.size());
    m_rowColumnNumbers.emplace(&*column, number);
    m_rowColumns.push_back(column);
    return number;
}

SearchPlugin::CColumnSet::const_iterator CSymbolDataProvider::FindOrAddColumn(std::string_view name) {
    SearchPlugin::CColumnSet& columns = m_dataSources[m_dsName].columns;
    // The set compares by name alone, so an existing column of any kind is found, not duplicated.
    // The probe keeps its capacity, so finding a known column allocates nothing.
    m_columnProbe.first.assign(name);
    const auto found = columns.find(m_columnProbe);
    if (found != columns.end()) return found;
    const auto inserted = columns.insert(SearchPlugin::CColumn(std::string(name), 1)).first;
    if (m_observer != nullptr) m_observer->OnColumnAdded();
    return inserted;
}

inline void CSymbolDataProvider::SetCell(ColumnRef column, const char* text, size_t size) {
    if (!m_collecting) {
        WriteSymbolCell(column.column, text, size);
        return;
    }
    const std::uint32_t number = column.number != kNoNumber ? column.number : RowColumnNumber(column.column);
    m_pendingCells.push_back(SymbolRows::Cell{number, text, size});
}

void CSymbolDataProvider::WriteSymbolCell(SearchPlugin::CColumnSet::const_iterator column, const char* text,
                                          size_t size) {
    // One walk of the row finds the place and tells whether the column is there already.
    if (m_spareCells.empty()) {
        m_symbol.try_emplace(column).first->second.assign(text, size);
        return;
    }
    SearchPlugin::CRow::node_type node = std::move(m_spareCells.back());
    m_spareCells.pop_back();
    node.key() = column;
    node.mapped().assign(text, size);
    auto inserted = m_symbol.insert(std::move(node));
    if (!inserted.inserted) {
        inserted.position->second.assign(text, size);
        m_spareCells.push_back(std::move(inserted.node));
    }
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
    for (const auto& cell : m_symbol)
        m_rowCells.push_back(
            SymbolRows::Cell{RowColumnNumber(cell.first), cell.second.data(), cell.second.size()});
    m_symbols.Add(m_rowCells.data(), m_rowCells.size());
}

void CSymbolDataProvider::StorePendingCells() {
    // The rank of each row column in the order of the column set, made again only when a column
    // joined: a row's cells are then ordered by comparing numbers, not names.
    if (m_rowColumnRanks.size() != m_rowColumns.size()) {
        std::vector<std::uint32_t> order(m_rowColumns.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        const SearchPlugin::SColumnIteratorComparer before;
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return before(m_rowColumns[a], m_rowColumns[b]); });
        m_rowColumnRanks.resize(order.size());
        for (std::uint32_t rank = 0; rank < order.size(); ++rank) m_rowColumnRanks[order[rank]] = rank;
    }
    // Symbol files mostly list the same properties in the same order: a row whose cells come in the
    // columns of the row before is ordered the way that one was. The relative order of known
    // columns never changes when a column joins.
    const std::vector<SymbolRows::Cell>& cells = m_pendingCells;
    bool same = cells.size() == m_pendingColumns.size();
    for (size_t i = 0; same && i < cells.size(); ++i) same = cells[i].column == m_pendingColumns[i];
    if (!same) {
        // Rows hold a dozen cells: a stable insertion sort by rank, then the last cell of each column
        // wins, as a later write of a row map would.
        m_pendingColumns.clear();
        std::vector<std::uint32_t>& order = m_pendingOrder;
        order.clear();
        for (size_t i = 0; i < cells.size(); ++i) {
            m_pendingColumns.push_back(cells[i].column);
            const std::uint32_t rank = m_rowColumnRanks[cells[i].column];
            size_t j = order.size();
            order.push_back(0);
            for (; j > 0 && m_rowColumnRanks[cells[order[j - 1]].column] > rank; --j) order[j] = order[j - 1];
            order[j] = static_cast<std::uint32_t>(i);
        }
        size_t kept = 0;
        for (size_t i = 0; i < order.size(); ++i)
            if (i + 1 == order.size() || cells[order[i + 1]].column != cells[order[i]].column)
                order[kept++] = order[i];
        order.resize(kept);
    }
    m_rowCells.clear();
    for (const std::uint32_t i : m_pendingOrder) m_rowCells.push_back(cells[i]);
    m_symbols.Add(m_rowCells.data(), m_rowCells.size());
}

void CSymbolDataProvider::EndParse() {
    m_parsing = false;
    m_collecting = false;
    m_pendingCells.clear();
    if (m_symDir >= 0) ::close(m_symDir);
    m_symDir = -1;
    // The read buffer is kept for the next search unless an unusually large file grew it.
    constexpr size_t kKeptReadBuffer = 1 << 20;
    if (m_readBuffer.capacity() > kKeptReadBuffer) std::vector<char>().swap(m_readBuffer);
}

// The provider's own readers serve unless the object is of a class that may replace them: only
// this class and the central library's, which replaces none of them, are known not to.
bool CSymbolDataProvider::OwnsReading() const {
    const std::type_info& type = typeid(*this);
    return type == typeid(CSymbolDataProvider) || type == typeid(CSymbolDataProviderCL);
}

void CSymbolDataProvider::UseGlobalLocale() {
    m_locale = std::locale();
    m_ctype = &std::use_facet<std::ctype<char>>(m_locale);
}

void CSymbolDataProvider::ParseSymbol(const std::string& dir, const std::string& name) {
    char* buffer = nullptr;
    long size = 0;
    std::unique_ptr<char[]> owner;
    if (OwnsReading()) {
        // Nothing can see the buffer between reading and parsing: one buffer serves every file.
        if (!ReadIntoReadBuffer(dir, name, buffer, size)) return;
    } else {
        if (!ReadSymbolFile(dir, name, buffer, size)) return;
        // Freed whatever the parse throws; an override may hand back no buffer at all.
        owner.reset(buffer);
    }
    if (buffer != nullptr && size >= 0) ScanLines(buffer, size);
    // Kept in a member, as collected cells point at their text until the row is stored.
    if (m_collecting) {
        // Nothing replaces PrepareSymbolValue here: its text is made in place, from the tagged data
        // source name and colon that every symbol of the search begins with.
        m_symbolCell.assign(m_symbolPrefix);
        // A name without a delimiter or escape character is its own escaped form.
        const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
            return c == SearchPlugin::CDelimiters::kDelimiter || c == SearchPlugin::CDelimiters::kEscape;
        });
        if (plain)
            m_symbolCell.append(name).push_back(SearchPlugin::CDelimiters::kDelimiter);
        else
            m_symbolCell.append(SearchPlugin::CMultiValueTagger::TagRightSide(name));
        // Columns only grow, so the column found for the first symbol of a search serves every one.
        if (!m_symbolColumnValid) {
            m_symbolColumn = FindColumn(kSymbolColumn);
            m_symbolColumnValid = true;
        }
        SetCell(m_symbolColumn, m_symbolCell.data(), m_symbolCell.size());
        return;
    }
    m_symbolCell = PrepareSymbolValue(name);
    SetCell(FindColumn(kSymbolColumn), m_symbolCell.data(), m_symbolCell.size());
}

bool CSymbolDataProvider::ReadSymbolFile(const std::string& dir, const std::string& name, char*& buffer,
                                         long& size) {
    return ReadSymbolBytes(dir, name, buffer, size);
}

int CSymbolDataProvider::OpenSymbolFile(const std::string& dir, const std::string& name) {
    // Non-blocking, so that a FIFO named like a symbol cannot stall the search before it is refused.
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    // During a search the files of the searched directory open relative to its "sym" folder, so the
    // kernel walks one name instead of the whole path. A name with a slash takes the whole path.
    if (m_symDir >= 0 && dir == m_symDirPath && !name.empty() && name.find('/') == std::string::npos)
        return ::openat(m_symDir, name.c_str(), kFlags);
    m_path.assign(dir).append("/sym/").append(name);
    return ::open(m_path.c_str(), kFlags);
}

bool CSymbolDataProvider::ReadSymbolBytes(const std::string& dir, const std::string& name, char*& buffer,
                                          long& size) {
    const int fd = OpenSymbolFile(dir, name);
    if (fd < 0) return false;
    const CloseOnExit closer(fd);
    long length;
    if (!RegularFileSize(fd, length)) return false;
    size = length;

    std::unique_ptr<char[]> data(new char[static_cast<size_t>(length) + 1]);
    if (ReadFully(fd, data.get(), length) < length) return false;  // the file shrank or failed under us
    data[static_cast<size_t>(length)] = '\0';
    buffer = data.release();
    return true;
}

bool CSymbolDataProvider::ReadIntoReadBuffer(const std::string& dir, const std::string& name, char*& buffer,
                                             long& size) {
    constexpr size_t kFirstReadBuffer = 1 << 16;
    if (m_readBuffer.size() < kFirstReadBuffer) m_readBuffer.resize(kFirstReadBuffer);
    const int fd = OpenSymbolFile(dir, name);
    if (fd < 0) return false;
    const CloseOnExit closer(fd);

    // The file's kind is checked before anything is read from it: only a regular file is a symbol
    // file, even when it was replaced by a FIFO or a device after the listing. Then one read.
    long done;
    if (!RegularFileSize(fd, done)) return false;
    if (static_cast<size_t>(done) >= m_readBuffer.size())
        m_readBuffer.resize(std::max(static_cast<size_t>(done) + 1, 2 * m_readBuffer.size()));
    if (ReadFully(fd, m_readBuffer.data(), done) < done) return false;  // the file shrank or failed under us
    m_readBuffer[static_cast<size_t>(done)] = '\0';
    buffer = m_readBuffer.data();
    size = done;
    return true;
}

std::string CSymbolDataProvider::PrepareSymbolValue(const std::string& name) {
    m_symbolText.assign(m_dsName).append(":").append(name);
    return SearchPlugin::CMultiValueTagger::Tag(m_symbolText);
}

void CSymbolDataProvider::ParseULine(const std::string& line, bool continued) {
    ReadProperty(line, continued, nullptr);
}

void CSymbolDataProvider::ReadProperty(std::string_view line, bool continued, char* writable) {
    if (line.size() < 2 || line[0] != 'U' || line[1] != ' ') return;

    // The property text follows the seventh space; the six fields before it are not read.
    const size_t seventh = SeventhSpace(line);
    if (seventh == std::string_view::npos) return;
    const size_t position = seventh + 1;

    std::string_view text = line.substr(position);
    if (continued) {
        // The LF bytes of the continuations go before the text is split: none of them is a "=".
        // The line's own bytes are rewritten where they may be; a line handed in is copied first.
        char* bytes;
        if (writable != nullptr) {
            bytes = writable + position;
        } else {
            m_value.assign(text.data(), text.size());
            bytes = &m_value[0];
        }
        text = std::string_view(bytes, RemoveLineFeeds(bytes, text.size()));
    }
    const size_t equals = text.find('=');
    const std::string_view name = Trimmed(text.substr(0, equals), *m_ctype);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : Trimmed(text.substr(equals + 1), *m_ctype);

    SetCell(PropertyColumn(name), value.data(), value.size());
}

void CSymbolDataProvider::ScanLines(char* buffer, long size) {
    // Without an own line reader, only the property lines are cut out, as views of the buffer.
    if (OwnsReading()) {
        ScanPropertyLines(buffer, size);
        return;
    }
    // One line text for the whole file, taken from the provider's spare so that its capacity
    // carries over; a local keeps it apart from a parse that a line reader might start.
    std::string line;
    line.swap(m_spareLine);
    long lineStart = 0;
    bool continued = false;
    BreakFinder breaks(buffer, size);
    // Position `size` holds the terminating NUL, so the last line ends like every other.
    for (long i = breaks.Next(0);; i = breaks.Next(i)) {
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

void CSymbolDataProvider::ScanPropertyLines(char* buffer, long size) {
    BreakFinder breaks(buffer, size);
    for (long start = NextPropertyStart(buffer, 0, size); start < size;) {
        // The logical line ends at the first break whose CR/LF run is not followed by "+".
        bool continued = false;
        long end = breaks.Next(start);
        long next = end + 1;  // where the line after it begins
        while (buffer[end] != '\0') {
            long runEnd = end;
            while (IsLineBreak(buffer[runEnd])) ++runEnd;
            next = runEnd;
            if (buffer[runEnd] != '+') break;
            // The break and its "+" stand as LF bytes, which ReadProperty drops again.
            std::fill(buffer + end, buffer + runEnd + 1, '\n');
            continued = true;
            end = breaks.Next(runEnd + 1);
            next = end + 1;
        }
        buffer[end] = '\0';
        ReadProperty(std::string_view(buffer + start, static_cast<size_t>(end - start)), continued,
                     buffer + start);
        if (end >= size) break;
        // Property lines mostly stand together: the line right after is tried before any search.
        start = buffer[next] == 'U' && buffer[next + 1] == ' ' ? next : NextPropertyStart(buffer, next, size);
    }
}

}  // namespace FreeFormSearch
