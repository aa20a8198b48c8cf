// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

// Test fixture of the parts provider: a real central library with its parts database files and a
// real search database, all in the test's own folder.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/RecordingObserver.h"
#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestSettings.h"
#include "testsupport/libdb/LibraryFixture.h"
#include <ffsearch/cache/SymbolNamesCache.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/providers/parts/CPdbDataProvider.h>

namespace ffstest {

// Cells is a row by column name, for comparing whole rows.
using Cells = std::map<std::string, std::string>;

class PartsProviderTest : public ::testing::Test {
protected:
    static constexpr const char* kType = "Parts";
    static constexpr const char* kScheme = "Main";
    static constexpr const char* kTable = "symbol_files";

    PartsProviderTest() { m_library.AddScheme(kScheme, true); }

    // Cache keys hold only the table name: keep the maps of different tests apart.
    void SetUp() override { FreeFormSearch::SymbolNamesCache::PurgeCache(); }
    void TearDown() override { FreeFormSearch::SymbolNamesCache::PurgeCache(); }

    // AddSymbolFile records a symbol file in the search database ("" extension: none).
    void AddSymbolFile(const std::string& partition, const std::string& symbol,
                       const std::string& extension) {
        m_symbolRows += "INSERT INTO " + std::string(kTable) + " VALUES(" +
                        LibraryFixture::SqlQuote(partition) + "," + LibraryFixture::SqlQuote(symbol) + "," +
                        LibraryFixture::SqlQuote(extension) + ");";
    }

    // WriteSearchDatabase writes the search database (once) and gives its path.
    std::string WriteSearchDatabase() {
        const std::string path = m_dir.File("search.db");
        if (!m_searchWritten) {
            MakeSqliteFile(path, "CREATE TABLE " + std::string(kTable) +
                                     "(Partition TEXT, Symbol TEXT, Extension TEXT);" + m_symbolRows);
            m_searchWritten = true;
        }
        return path;
    }

    // MakeLibrary writes the library files (again) and gives the library file's path.
    std::string MakeLibrary() { return m_libraryFile = m_library.Write(m_dir.File("lib")); }

    // MakeProvider writes the library and the search database and makes a provider on them.
    std::unique_ptr<FreeFormSearch::CPdbDataProvider> MakeProvider(const std::string& scheme = "(Default)") {
        MakeLibrary();
        return std::make_unique<FreeFormSearch::CPdbDataProvider>(kType, m_settings, WriteSearchDatabase(),
                                                                  m_libraryFile, kTable, scheme);
    }

    // PartsFile gives the path of the parts database file of partition `name`.
    std::string PartsFile(const std::string& name) const { return m_dir.File("lib/" + name + ".pdb"); }

    static Cells ToCells(const SearchPlugin::CRow& row) {
        Cells cells;
        for (const auto& cell : row) cells[cell.first->first] = cell.second;
        return cells;
    }

    // Search runs a whole search of `ds`, one fresh row per part; stops after `limit` rows so that
    // a provider that never ends fails the test instead of hanging it.
    static std::vector<Cells> Search(FreeFormSearch::CPdbDataProvider& provider, const std::string& ds,
                                     SearchPlugin::IDataProviderObserver* observer = nullptr,
                                     size_t limit = 1000) {
        RecordingObserver ignored;
        std::vector<Cells> rows;
        if (!provider.GetFirst(observer != nullptr ? *observer : ignored, ds)) return rows;
        bool more = true;
        while (more && rows.size() < limit) {
            SearchPlugin::CRow row;
            more = provider.GetNext(row);
            rows.push_back(ToCells(row));
        }
        EXPECT_LT(rows.size(), limit) << "the search did not end";
        return rows;
    }

    // Place gives the parsed place information of a row.
    static SearchPlugin::PlaceInfo Place(const Cells& cells) {
        SearchPlugin::PlaceInfo place;
        const auto it = cells.find(SearchPlugin::PlaceInfo::PI_COLUMN_NAME);
        EXPECT_TRUE(it != cells.end()) << "no place information";
        if (it != cells.end()) {
            EXPECT_TRUE(SearchPlugin::PlaceInfo::Parse(it->second, place)) << it->second;
        }
        return place;
    }

    TempDir m_dir;
    LibraryFixture m_library;
    TestSettings m_settings;
    std::string m_libraryFile;

private:
    std::string m_symbolRows;
    bool m_searchWritten = false;
};

}  // namespace ffstest
