#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <ffsearch/config/DPConfiguration.h>
#include <ffsearch/config/IVelaLibrariesSettings.h>
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/host/Export.h>
#include <ffsearch/host/IDataProviderBase.h>
#include <ffsearch/host/IDataProviderObserver.h>

namespace FreeFormSearch {

/// CSymbolDataProvider is the provider of symbol data sources: named directories whose "sym"
/// subdirectory holds one text file per symbol. GetFirst lists the symbols, reads and parses every
/// file into a row and keeps the rows; GetNext hands them out in the order the finder listed them,
/// each completed by a place-information cell and "Duplicated" = "Uninitialized". Property columns
/// join a data source's column set the first time a symbol has them, and the search's observer hears
/// of each.
///
/// Deriving: the class registers no data source itself; derived providers call RegisterDataSource in
/// their constructors. A derived class may replace any of the four reading steps (ParseSymbol,
/// ReadSymbolFile, PrepareSymbolValue, ParseULine), which read and write m_dsName, m_symbol and
/// m_settings and find columns with GetColumn. An object that replaces none of them (this class and
/// the central library's) reads with the provider's own readers, which give the same rows.
///
/// Ownership: the registry and the state of the current search live in the private Impl, owned
/// here; a search's state goes with its last row. The settings are borrowed and must outlive the
/// provider; the observer of a search is borrowed until the search ends.
/// Thread-safety: IsValid, GetType, GetDSNames and Columns run under the provider's lock; GetFirst
/// and GetNext take none, so one search runs at a time and no Columns call may overlap a search of
/// the same provider.
class FFS_EXPORT CSymbolDataProvider : public SearchPlugin::IDataProviderBase, public DPConfiguration {
public:
    /// Makes a provider with no data sources whose symbol properties are named through `settings`
    /// (borrowed; it must outlive the provider).
    explicit CSymbolDataProvider(const IVelaLibrariesSettings& settings);
    ~CSymbolDataProvider() override;
    CSymbolDataProvider(const CSymbolDataProvider&) = delete;
    CSymbolDataProvider& operator=(const CSymbolDataProvider&) = delete;

    /// initialize gives IsValid().
    bool initialize() override;
    /// Repair has nothing to mend; always true.
    bool Repair(const std::string& ds) override;
    /// IsValid gives true: nothing makes a symbol provider unusable.
    bool IsValid() const override;
    /// GetType gives "Symbols".
    const char* GetType() const override;
    /// GetDSNames gives the names of the registered data sources.
    const SearchPlugin::CNameSet GetDSNames() const override;
    /// Columns gives a copy of the columns known for `ds`; the empty set for an unknown name.
    SearchPlugin::CColumnSet Columns(const std::string& ds) const override;
    /// GetFirst reads every symbol of `ds` and gives whether there is a row to fetch. False, with
    /// nothing changed, when the provider is not valid. Keeps `observer` until the search ends.
    bool GetFirst(SearchPlugin::IDataProviderObserver& observer, const std::string& ds) override;
    /// GetNext writes the next row's cells into `row` (other entries of `row` stay) and gives whether
    /// a further row remains; the call that delivers the last row ends the search. Past the last row,
    /// or before any GetFirst: false, `row` untouched.
    bool GetNext(SearchPlugin::CRow& row) override;
    /// IsLive gives false.
    bool IsLive() override;
    /// GetRepairDetails gives the empty text.
    std::string GetRepairDetails(const std::string& ds) const override;
    /// Symbol data sources carry no modification time: always 0, and the call never waits.
    std::int64_t GetLastModificationTime(const std::string& ds) const override;

protected:
    /// ParseSymbol reads the file of symbol `name` of directory `dir` and writes its cells into
    /// m_symbol: one per property line, and "Symbol" = PrepareSymbolValue(name). An unreadable file
    /// leaves m_symbol untouched.
    virtual void ParseSymbol(const std::string& dir, const std::string& name);
    /// ReadSymbolFile reads dir + "/sym/" + name whole. On true, `buffer` holds `size` bytes and a NUL
    /// after them, allocated with new[] and owned by the caller. On false `buffer` holds nothing to
    /// free; `size` is the file's length when the file was opened but could not be read in full.
    /// Only regular files of at most 256 MiB are read; anything else gives false without waiting,
    /// and a larger file is named in the host's log.
    virtual bool ReadSymbolFile(const std::string& dir, const std::string& name, char*& buffer, long& size);
    /// PrepareSymbolValue gives the "Symbol" cell: m_dsName ":" name as one tagged value.
    virtual std::string PrepareSymbolValue(const std::string& name);
    /// ParseULine records the property of one logical line if it is a property line: "U", a space,
    /// six fields each ended by a space, then name "=" value. `continued` tells that the line holds
    /// the LF bytes of continuations, which are dropped from name and value. Name and value are
    /// trimmed of the white space of the global locale as it was when the search (or, before any
    /// search, the provider) began.
    virtual void ParseULine(const std::string& line, bool continued);

    /// InitLocalResult replaces the rows of the last search by those of the symbols of m_dsName;
    /// always true.
    bool InitLocalResult();
    /// GetColumn finds the column `name` of the data source m_dsName, or adds it as a property column
    /// and tells the observer of the search. The iterator stays valid for the provider's lifetime.
    SearchPlugin::CColumnSet::const_iterator GetColumn(const std::string& name);
    /// RegisterDataSource registers data source `name` with the directory `path`, whose "sym"
    /// subdirectory holds its symbol files, and `columns` as its column set. Names are registered
    /// ignoring letter case (GetDSNames lists the first spelling), records by their exact spelling.
    void RegisterDataSource(const std::string& name, const std::string& path,
                            SearchPlugin::CColumnSet columns = SearchPlugin::CColumnSet());
    /// DataSourcePath gives the directory registered for `name`; empty when there is none.
    std::string DataSourcePath(const std::string& name) const;

    /// The data source of the current search.
    std::string m_dsName;
    /// The settings given at construction; borrowed.
    const IVelaLibrariesSettings* m_settings;
    /// The row of the symbol being parsed by the reading steps.
    SearchPlugin::CRow m_symbol;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace FreeFormSearch
