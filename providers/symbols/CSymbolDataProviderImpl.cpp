#include <cstring>
#include <typeinfo>

#include <ffsearch/host/MultiValue.h>
#include <ffsearch/host/PerfCounter.h>
#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/host/utils/CSymbolFinder.h>
#include <ffsearch/providers/symbols/CSymbolDataProviderCL.h>
#include <ffsearch/providers/symbols/CSymbolDataProviderImpl.h>
#include <ffsearch/providers/symbols/SymbolFileGrammar.h>
#include <ffsearch/providers/symbols/SymbolRowSteps.h>

namespace FreeFormSearch {

CSymbolDataProvider::Impl::Impl(CSymbolDataProvider& owner) : m_owner(owner) {
    UseGlobalLocale();
}

CSymbolDataProvider::Impl::~Impl() = default;

SearchPlugin::CColumnSet CSymbolDataProvider::Impl::Columns(const std::string& ds) const {
    // A const query must not grow the registry; an unknown name has no columns either way.
    const auto it = m_dataSources.find(ds);
    return it == m_dataSources.end() ? SearchPlugin::CColumnSet() : it->second.columns;
}

void CSymbolDataProvider::Impl::RegisterDataSource(const std::string& name, const std::string& path,
                                                   SearchPlugin::CColumnSet columns) {
    SymbolDataSource& record = m_dataSources[name];
    record.path = path;
    record.columns = std::move(columns);
    m_dsNames.insert(name);
}

std::string CSymbolDataProvider::Impl::DataSourcePath(const std::string& name) const {
    const auto it = m_dataSources.find(name);
    return it == m_dataSources.end() ? std::string() : it->second.path;
}

// ---- The search ------------------------------------------------------------------------------

bool CSymbolDataProvider::Impl::GetFirst(SearchPlugin::IDataProviderObserver& observer, const std::string& ds) {
    m_observer = &observer;
    m_owner.m_dsName = ds;
    m_owner.InitLocalResult();
    if (m_search && m_search->AtEnd()) m_search.reset();
    return m_search != nullptr;
}

bool CSymbolDataProvider::Impl::InitLocalResult() {
    SearchPlugin::PerfCounter counter("CSymbolDataProvider", "InitLocalResult");
    // The rows of an earlier search go first; nothing is to fetch until the new ones stand.
    m_search.reset();
    UseGlobalLocale();
    m_search.reset(new SymbolSearch(m_owner.m_dsName, OwnsReading()));
    const bool own = m_search->OwnReaders();
    try {
        const std::string& path = m_dataSources[m_owner.m_dsName].path;
        CSymbolFinder finder;
        finder.SearchSymbols(path.c_str(), false, false);
        if (!path.empty() && !finder.GetSymbols().empty()) m_search->Files().Open(path);
        for (const std::string& name : finder.GetSymbols()) {
            if (own) {
                m_owner.ParseSymbol(m_dataSources[m_owner.m_dsName].path, name);
                m_search->EndSymbol();
            } else {
                ClearSymbol();
                m_owner.ParseSymbol(m_dataSources[m_owner.m_dsName].path, name);
                if (!m_owner.m_symbol.empty()) m_search->StoreRow(m_owner.m_symbol);
            }
        }
    } catch (...) {
        m_search.reset();
        throw;
    }
    m_search->EndParse();
    return true;
}

bool CSymbolDataProvider::Impl::GetNext(SearchPlugin::CRow& row) {
    if (!m_search || m_search->Parsing() || m_search->AtEnd()) return false;
    m_search->BeginRow();
    PrepareDeliveredCells();
    const bool more = m_search->FillRow(row);
    if (!more) m_search.reset();
    return more;
}

void CSymbolDataProvider::Impl::PrepareDeliveredCells() {
    SymbolSearch::DeliveredCells& delivered = m_search->Delivered();
    // With the own readers nothing can change the type or the data source during a search, so what
    // its first row set up holds for the rest of it.
    if (delivered.valid && m_search->OwnReaders()) return;

    // Every row of a search carries the same place information: serialised once.
    const char* type = m_owner.GetType();
    // The type text holds no NUL, so strcmp compares it whole, without measuring it first.
    if (!delivered.placeValid || std::strcmp(delivered.placeType.c_str(), type) != 0 ||
        delivered.placeName != m_owner.m_dsName) {
        SearchPlugin::PlaceInfo placeInfo;
        placeInfo[SearchPlugin::PlaceInfo::PI_KEYWORD_DSTYPE] = type;
        placeInfo[SearchPlugin::PlaceInfo::PI_KEYWORD_DSNAME] = m_owner.m_dsName;
        placeInfo[SearchPlugin::PlaceInfo::PI_KEYWORD_SYMBOL] = SymbolStepColumn(ESymbolForm::kReference);
        delivered.placeText.Renew(m_search->Cells()) = placeInfo.Serialize();
        delivered.placeType = type;
        delivered.placeName = m_owner.m_dsName;
        delivered.placeValid = true;
    }
    // The delivered steps' columns are looked up (and added, and announced) at the first row of a
    // search; the later rows of the same search reuse them.
    if (!delivered.valid || m_owner.m_dsName != delivered.source) {
        for (std::size_t i = 0; i < kSymbolStepCount; ++i)
            if (kSymbolSteps[i].when == ESymbolStepTime::kDelivered)
                delivered.columns[i] = GetColumn(kSymbolSteps[i].column);
        delivered.source = m_owner.m_dsName;
        delivered.valid = true;
    }
}

// ---- Columns ---------------------------------------------------------------------------------

bool CSymbolDataProvider::Impl::Remembers() const {
    // With the own readers no other class's code can change m_dsName, so it needs no check.
    return m_search && m_search->Parsing() &&
           (m_search->OwnReaders() || m_owner.m_dsName == m_search->DataSource());
}

SymbolSearch::ColumnRef CSymbolDataProvider::Impl::FindColumn(std::string_view name) {
    // While a search parses, a name seen before is answered from its exact spelling, which saves the
    // record lookup and the case-insensitive walk of the column set.
    if (!Remembers()) return ColumnRef{FindOrAddColumn(name), SymbolSearch::kNoNumber};
    if (const ColumnRef* known = m_search->KnownColumns().Find(name)) return *known;
    const auto column = FindOrAddColumn(name);
    const ColumnRef found{column, m_search->RowColumnNumber(column)};
    m_search->KnownColumns().Add(name, found);
    return found;
}

SymbolSearch::ColumnRef CSymbolDataProvider::Impl::PropertyColumn(std::string_view name) {
    const bool remember = Remembers();
    if (remember)
        if (const ColumnRef* known = m_search->KnownProperties().Find(name)) return *known;
    m_name.assign(name.data(), name.size());
    const ColumnRef found = FindColumn(m_owner.m_settings->GetPropertyColumnName(m_name));
    if (remember) m_search->KnownProperties().Add(name, found);
    return found;
}

SearchPlugin::CColumnSet::const_iterator CSymbolDataProvider::Impl::FindOrAddColumn(std::string_view name) {
    SearchPlugin::CColumnSet& columns = m_dataSources[m_owner.m_dsName].columns;
    // The set compares by name alone, so an existing column of any kind is found, not duplicated.
    // The probe keeps its capacity, so finding a known column allocates nothing.
    m_columnProbe.first.assign(name);
    const auto found = columns.find(m_columnProbe);
    if (found != columns.end()) return found;
    const auto inserted = columns.insert(SearchPlugin::CColumn(std::string(name), 1)).first;
    if (m_observer != nullptr) m_observer->OnColumnAdded();
    return inserted;
}

// ---- Reading ---------------------------------------------------------------------------------

// The own readers serve unless the object is of a class that may replace them: only this class and
// the central library's, which replaces none of them, are known not to.
bool CSymbolDataProvider::Impl::OwnsReading() const {
    const std::type_info& type = typeid(m_owner);
    return type == typeid(CSymbolDataProvider) || type == typeid(CSymbolDataProviderCL);
}

void CSymbolDataProvider::Impl::UseGlobalLocale() {
    m_ctype = &SymbolFile::TrimmingType(m_locale);
}

void CSymbolDataProvider::Impl::ParseSymbol(const std::string& dir, const std::string& name) {
    if (Collecting())
        ParseWithOwnReaders(dir, name);
    else
        ParseThroughReadingSteps(dir, name);
}

void CSymbolDataProvider::Impl::ParseWithOwnReaders(const std::string& dir, const std::string& name) {
    SymbolSearch& search = *m_search;
    long size = 0;
    char* const buffer = search.ReadSymbol(dir, name, size);
    if (buffer == nullptr) return;
    const auto properties = [&] {
        SymbolFile::ForEachPropertyLine(buffer, size, [&](const SymbolFile::Line& line) {
            char* begin = buffer + line.begin;
            std::string_view text;
            if (!SymbolFile::PropertyTextOf(
                    std::string_view(begin, static_cast<size_t>(line.end - line.begin)), text))
                return;
            if (line.continued) {
                // Joined in place: the cells are views of the buffer.
                char* bytes = begin + (text.data() - begin);
                text = std::string_view(bytes, SymbolFile::JoinContinuations(bytes, text.size()));
            }
            const SymbolFile::Property property = SymbolFile::SplitProperty(text, *m_ctype);
            search.AddCell(PropertyColumn(property.name), property.value.data(), property.value.size());
        });
    };
    const auto reference = [&](const char* column) {
        // Columns only grow, so the column found for the first symbol of a search serves every one.
        if (!search.HasSymbolColumn()) search.SetSymbolColumn(FindColumn(column));
        search.AddReference(search.SymbolColumn(), name);
    };
    RunParsedSymbolSteps(properties, reference);
}

void CSymbolDataProvider::Impl::ParseThroughReadingSteps(const std::string& dir, const std::string& name) {
    char* buffer = nullptr;
    long size = 0;
    if (!m_owner.ReadSymbolFile(dir, name, buffer, size)) return;
    // Freed whatever the parse throws; an override may hand back no buffer at all.
    const std::unique_ptr<char[]> owned(buffer);
    const auto properties = [&] {
        if (buffer == nullptr || size < 0) return;
        // One line text for the whole file, taken from the spare so that its capacity carries over;
        // a local keeps it apart from a parse that a line reader might start.
        std::string line;
        line.swap(m_spareLine);
        SymbolFile::ForEachLine(buffer, size, [&](const SymbolFile::Line& logical) {
            SymbolFile::AssignLineFeedForm(line, buffer, logical);
            m_owner.ParseULine(line, logical.continued);
        });
        m_spareLine.swap(line);
    };
    const auto reference = [&](const char* column) {
        m_symbolCell = m_owner.PrepareSymbolValue(name);
        SetCell(FindColumn(column), m_symbolCell.data(), m_symbolCell.size());
    };
    RunParsedSymbolSteps(properties, reference);
}

bool CSymbolDataProvider::Impl::ReadSymbolFile(const std::string& dir, const std::string& name, char*& buffer,
                                               long& size) {
    SymbolFileReader& files = m_search && m_search->Parsing() ? m_search->Files() : m_files;
    return files.ReadNew(dir, name, buffer, size);
}

std::string CSymbolDataProvider::Impl::PrepareSymbolValue(const std::string& name) {
    m_symbolText.assign(m_owner.m_dsName).append(":").append(name);
    return SearchPlugin::CMultiValueTagger::Tag(m_symbolText);
}

void CSymbolDataProvider::Impl::ParseULine(const std::string& line, bool continued) {
    std::string_view text;
    if (!SymbolFile::PropertyTextOf(line, text)) return;
    if (continued) {
        // The LF bytes of the continuations go before the text is split: none of them is a "=".
        m_value.assign(text.data(), text.size());
        text = std::string_view(m_value.data(), SymbolFile::RemoveLineFeeds(&m_value[0], m_value.size()));
    }
    const SymbolFile::Property property = SymbolFile::SplitProperty(text, *m_ctype);
    SetCell(PropertyColumn(property.name), property.value.data(), property.value.size());
}

// ---- Cells -----------------------------------------------------------------------------------

inline void CSymbolDataProvider::Impl::SetCell(const ColumnRef& column, const char* text, size_t size) {
    if (Collecting())
        m_search->AddCell(column, text, size);
    else
        WriteSymbolCell(column.column, text, size);
}

void CSymbolDataProvider::Impl::WriteSymbolCell(SearchPlugin::CColumnSet::const_iterator column,
                                                const char* text, size_t size) {
    SearchPlugin::CRow& symbol = m_owner.m_symbol;
    // One walk of the row finds the place and tells whether the column is there already.
    if (m_spareCells.empty()) {
        symbol.try_emplace(column).first->second.assign(text, size);
        return;
    }
    SearchPlugin::CRow::node_type node = std::move(m_spareCells.back());
    m_spareCells.pop_back();
    node.key() = column;
    node.mapped().assign(text, size);
    auto inserted = symbol.insert(std::move(node));
    if (!inserted.inserted) {
        inserted.position->second.assign(text, size);
        m_spareCells.push_back(std::move(inserted.node));
    }
}

void CSymbolDataProvider::Impl::ClearSymbol() {
    // A few nodes of modest size are kept; a huge cell's text is not held past its symbol.
    constexpr size_t kSpareCells = 256;
    constexpr size_t kSpareText = 4096;
    SearchPlugin::CRow& symbol = m_owner.m_symbol;
    while (!symbol.empty()) {
        SearchPlugin::CRow::node_type node = symbol.extract(symbol.begin());
        if (m_spareCells.size() < kSpareCells && node.mapped().capacity() <= kSpareText)
            m_spareCells.push_back(std::move(node));
    }
}

}  // namespace FreeFormSearch
