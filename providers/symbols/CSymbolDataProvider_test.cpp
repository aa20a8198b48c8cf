#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <cstdio>
#include <map>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "providers/symbols/SymbolProviderAccess.h"
#include "testsupport/RecordingObserver.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestSettings.h"
#include <ffsearch/config/DataSourceConfigurationCreator.h>
#include <ffsearch/host/MultiValue.h>
#include <ffsearch/host/PlaceInfo.h>
#include <ffsearch/host/search/Log.h>
#include <ffsearch/module/CriticalSectionGuard.h>
#include <ffsearch/providers/symbols/CSymbolDataProvider.h>

namespace {

using FreeFormSearch::CSymbolDataProvider;
using SearchPlugin::CColumnSet;
using SearchPlugin::CRow;
using SearchPlugin::PlaceInfo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using Cells = std::map<std::string, std::string>;

// U gives a property line: "U", six fields, then the property text.
std::string U(const std::string& property) {
    return "U 1 2 3 4 5 6 " + property;
}

Cells CellsOf(const CRow& row) {
    Cells cells;
    for (const auto& cell : row) cells[cell.first->first] = cell.second;
    return cells;
}

std::vector<std::string> NamesOf(const CColumnSet& columns) {
    std::vector<std::string> names;
    for (const auto& column : columns) names.push_back(column.first);
    return names;
}

// DirectoryProvider registers directories the way a derived provider does, and lets a test parse
// one symbol on its own.
class DirectoryProvider : public CSymbolDataProvider {
public:
    using CSymbolDataProvider::CSymbolDataProvider;

    void Register(const std::string& name, const std::string& path, bool withPlaceInfoColumn = false) {
        CColumnSet columns;
        if (withPlaceInfoColumn) columns.insert({PlaceInfo::PI_COLUMN_NAME, 2});
        RegisterDataSource(name, path, columns);
    }

    // Parse runs ParseSymbol for one symbol of `ds` and gives its cells; none when the file gives
    // no row.
    Cells Parse(const std::string& ds, const std::string& name) {
        m_dsName = ds;
        m_symbol.clear();
        ParseSymbol(DataSourcePath(ds), name);
        return CellsOf(m_symbol);
    }
};

// SymbolDirectoryTest gives a test a folder "lib" for symbol files and the settings.
class SymbolDirectoryTest : public ::testing::Test {
protected:
    std::string LibraryPath() const { return m_dir.File("lib"); }
    std::string WriteSymbol(const std::string& name, const std::string& bytes) {
        return m_dir.Write("lib/sym/" + name, bytes);
    }

    ffstest::TempDir m_dir;
    ffstest::TestSettings m_settings;
};

// The provider under test is of a derived class, which reads through the extension points, or of
// the base class itself, which reads with its own readers directly: both must behave alike.
enum class ProviderClass { kDerived, kBase };
void PrintTo(ProviderClass kind, std::ostream* out) {
    *out << (kind == ProviderClass::kBase ? "base class" : "derived class");
}

class SymbolProviderTest : public SymbolDirectoryTest, public ::testing::WithParamInterface<ProviderClass> {
protected:
    void SetUp() override { Register("Lib", LibraryPath()); }

    void Register(const std::string& name, const std::string& path, bool withPlaceInfoColumn = false) {
        ffstest::SymbolProviderAccess::Register(m_provider, name, path, withPlaceInfoColumn);
    }
    // Parse runs ParseSymbol for one symbol of `ds` and gives its cells; none when the file gives
    // no row.
    Cells Parse(const std::string& ds, const std::string& name) {
        return CellsOf(ffstest::SymbolProviderAccess::Parse(m_provider, ds, name));
    }

    // Search runs a whole search of `ds`, each row fetched into a fresh map, and checks the paging
    // protocol: GetFirst tells whether rows follow, only the last GetNext gives false.
    std::vector<Cells> Search(const std::string& ds, ffstest::RecordingObserver& observer) {
        std::vector<Cells> rows;
        bool more = m_provider.GetFirst(observer, ds);
        while (more) {
            CRow row;
            more = m_provider.GetNext(row);
            rows.push_back(CellsOf(row));
        }
        CRow after;
        EXPECT_FALSE(m_provider.GetNext(after));
        EXPECT_TRUE(after.empty());
        return rows;
    }
    std::vector<Cells> Search(const std::string& ds = "Lib") { return Search(ds, m_observer); }

    // Properties gives the cells a symbol file yields apart from the "Symbol" cell, parsed alone and
    // in a search of a directory that holds only that file.
    Cells Properties(const std::string& bytes) {
        WriteSymbol("probe", bytes);
        Cells cells = Parse("Lib", "probe");
        EXPECT_EQ(cells.count("Symbol"), 1u);
        const std::vector<Cells> rows = Search();
        EXPECT_EQ(rows.size(), 1u);
        if (rows.size() == 1) {
            Cells searched = rows[0];
            searched.erase(PlaceInfo::PI_COLUMN_NAME);
            searched.erase("Duplicated");
            EXPECT_EQ(searched, cells) << "a search gives other cells than the parse";
        }
        cells.erase("Symbol");
        return cells;
    }

    ffstest::RecordingObserver m_observer;
    std::unique_ptr<CSymbolDataProvider> m_owned{GetParam() == ProviderClass::kBase
                                                     ? std::make_unique<CSymbolDataProvider>(m_settings)
                                                     : std::make_unique<DirectoryProvider>(m_settings)};
    CSymbolDataProvider& m_provider = *m_owned;
};

INSTANTIATE_TEST_SUITE_P(Classes, SymbolProviderTest,
                         ::testing::Values(ProviderClass::kDerived, ProviderClass::kBase),
                         [](const ::testing::TestParamInfo<ProviderClass>& info) {
                             return info.param == ProviderClass::kBase ? "BaseClass" : "DerivedClass";
                         });

// ---- Property lines -------------------------------------------------------------------------

TEST_P(SymbolProviderTest, PropertyLinesGiveCells) {
    const struct {
        const char* label;
        std::string bytes;
        Cells expected;
    } cases[] = {
        {"plain", U("Name=Value"), {{"Name", "Value"}}},
        {"value keeps later '='", U("Formula=a=b=c"), {{"Formula", "a=b=c"}}},
        {"no '=' gives an empty value", U("Flag"), {{"Flag", ""}}},
        {"empty fields still count", "U       Name=V", {{"Name", "V"}}},
        {"spaces in the property text stay", "U 1 2 3 4 5 6 Long Name=a b", {{"Long Name", "a b"}}},
        {"trimmed", U(" \tName \t=  V w \t\v\f"), {{"Name", "V w"}}},
        {"blank value is empty", U("Name=   "), {{"Name", ""}}},
        {"later value wins", U("A=1") + "\n" + U("A=2"), {{"A", "2"}}},
        {"LF", U("A=1") + "\n" + U("B=2") + "\n", {{"A", "1"}, {"B", "2"}}},
        {"CRLF", U("A=1") + "\r\n" + U("B=2") + "\r\n", {{"A", "1"}, {"B", "2"}}},
        {"CR only", U("A=1") + "\r" + U("B=2") + "\r", {{"A", "1"}, {"B", "2"}}},
        {"mixed and blank lines", "\r\n\n" + U("A=1") + "\n\r\r\n" + U("B=2"), {{"A", "1"}, {"B", "2"}}},
        {"last line without a break", "X\n" + U("A=1"), {{"A", "1"}}},
        {"continued value", U("A=Val") + "\n+ue", {{"A", "Value"}}},
        {"continued across CRLF", U("A=Val") + "\r\n+ue\r\n", {{"A", "Value"}}},
        {"blank after '+' stays", U("A=Val") + "\n+ ue", {{"A", "Val ue"}}},
        {"blank lines before '+' swallowed", U("A=Val") + "\n\r\n\n+ue", {{"A", "Value"}}},
        {"continued name", U("Na") + "\n+me=V", {{"Name", "V"}}},
        {"several continuations", U("A=1") + "\n+2\n+3\n" + U("B=4"), {{"A", "123"}, {"B", "4"}}},
        {"'+' after a blank is text", U("A=1") + "\n +2", {{"A", "1"}}},
        {"NUL ends a line", U("A=1") + std::string(1, '\0') + U("B=2"), {{"A", "1"}, {"B", "2"}}},
        {"NUL is never continued", U("A=1") + std::string(1, '\0') + "+" + U("B=2"), {{"A", "1"}}},
        {"bytes pass unchanged", U("N\xc3\xa4me=\xff\x01\x7f"), {{"N\xc3\xa4me", "\xff\x01\x7f"}}},
        {"lower-case u", "u 1 2 3 4 5 6 A=1", {}},
        {"U not followed by a space", "UX1 2 3 4 5 6 A=1", {}},
        {"U alone", "U", {}},
        {"U and a space", "U ", {}},
        {"six spaces", "U 1 2 3 4 5 A=1", {}},
        {"seven spaces, nothing after", "U 1 2 3 4 5 6 ", {{"", ""}}},
        {"'+' first in the file is text", "+" + U("A=1"), {}},
        {"continuation that begins like a property line", "X\n+" + U("A=1"), {}},
        {"continuation of a property line that looks like one",
         U("A=1") + "\r\n+" + U("B=2"),
         {{"A", "1U 1 2 3 4 5 6 B=2"}}},
        {"property line inside a line", "X " + U("A=1") + "\n" + "X\t" + U("B=2"), {}},
        {"long fields before the seventh space",
         "U 1 2 3 4 5 " + std::string(30, 'x') + " A=1",
         {{"A", "1"}}},
        {"long line with six spaces", "U 1 2 3 4 5 " + std::string(40, 'x'), {}},
        {"continuation among the fields",
         "U 1 2 3\n+ 4 5 6 Name=" + std::string(20, 'v'),
         {{"Name", std::string(20, 'v')}}},
        {"'+' last in the file", U("A=1") + "\n+", {{"A", "1"}}},
        {"empty file", "", {}},
        {"only line breaks", "\r\n\r\n\n\r", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Properties(c.bytes), c.expected);
    }
}

TEST_P(SymbolProviderTest, PropertyNamesMapToColumnsThroughTheSettings) {
    m_settings.columnNames = {{"Value", "Val"}, {"Resistance", "Val"}, {"Self", "Symbol"}, {"Nameless", ""}};
    WriteSymbol("R1",
                U("Value=1k") + "\n" + U("Resistance=2k") + "\n" + U("Self=mine") + "\n" + U("Nameless=x"));
    const Cells cells = Parse("Lib", "R1");
    EXPECT_THAT(cells,
                ElementsAre(Pair("", "x"), Pair("Symbol", SearchPlugin::CMultiValueTagger::Tag("Lib:R1")),
                            Pair("Val", "2k")));
}

TEST_P(SymbolProviderTest, HostileFilesParseWithoutHarm) {
    // One line of megabytes, continued many times; and bytes of every value.
    const std::string big(4 << 20, 'x');
    std::string continued = U("Long=");
    for (int i = 0; i < 100000; ++i) continued += "a\r\n+";
    continued += "z";
    std::string binary;
    for (int i = 0; i < (1 << 16); ++i) binary += static_cast<char>((i * 131 + i / 7) & 0xff);

    EXPECT_EQ(Properties(U("Big=") + big), (Cells{{"Big", big}}));
    EXPECT_EQ(Properties(continued), (Cells{{"Long", std::string(100000, 'a') + "z"}}));
    Properties(binary);
    // A long run of line breaks is one pass over the run, not one pass per byte of it.
    EXPECT_EQ(Properties(U("A=1") + std::string(1 << 18, '\n') + U("B=2")), (Cells{{"A", "1"}, {"B", "2"}}));
}

// ---- Reading files --------------------------------------------------------------------------

TEST_P(SymbolProviderTest, EmptyFileGivesARowWithOnlyTheSymbol) {
    WriteSymbol("Empty", "");
    EXPECT_EQ(Parse("Lib", "Empty"), (Cells{{"Symbol", SearchPlugin::CMultiValueTagger::Tag("Lib:Empty")}}));
}

TEST_P(SymbolProviderTest, UnreadableEntriesGiveNoRowAndTheRestComeInOrder) {
    WriteSymbol("a", U("P=a"));
    WriteSymbol("c", U("P=c"));
    WriteSymbol("e", U("P=e"));
    m_dir.MakeDir("lib/sym/b-directory");
    ASSERT_EQ(::mkfifo(m_dir.File("lib/sym/d-fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(m_dir.File("lib/sym/f-loop").c_str(), m_dir.File("lib/sym/f-loop").c_str()), 0);

    // A file that a finder may list but that cannot be opened at all.
    EXPECT_TRUE(Parse("Lib", "missing").empty());
    EXPECT_TRUE(Parse("Lib", "b-directory").empty());
    EXPECT_TRUE(Parse("Lib", "d-fifo").empty());  // must not block

    std::vector<std::string> order;
    for (const Cells& row : Search()) order.push_back(row.at("P"));
    EXPECT_THAT(order, ElementsAre("a", "c", "e"));
}

TEST_P(SymbolProviderTest, UnreadableFileGivesNoRow) {
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
    const std::string path = WriteSymbol("locked", U("P=x"));
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_TRUE(Parse("Lib", "locked").empty());
}

TEST_P(SymbolProviderTest, FileOverTheSizeLimitGivesNoRowAndIsNamedInTheLog) {
    WriteSymbol("a", U("P=a"));
    const std::string big = WriteSymbol("b-big", U("P=b"));
    WriteSymbol("c", U("P=c"));
    // Sparse: the file is refused by its length, before anything is read.
    ASSERT_EQ(::truncate(big.c_str(), (off_t{256} << 20) + 1), 0);
    std::vector<std::string> log;
    tools::SetLogSink([&](const std::string& text, tools::ELogLevel level) {
        if (level == tools::eLogError) log.push_back(text);
    });
    std::vector<std::string> order;
    for (const Cells& row : Search()) order.push_back(row.at("P"));
    tools::SetLogSink(nullptr);
    EXPECT_THAT(order, ElementsAre("a", "c"));
    EXPECT_THAT(log, ElementsAre(big + ": the symbol file is larger than 256 MiB, the most that is read"));
}

// ReplacingObserver swaps symbol files for other kinds of entries at the first column announced,
// that is while the search reads its first file, after the finder listed every file.
class ReplacingObserver : public SearchPlugin::IDataProviderObserver {
public:
    explicit ReplacingObserver(const ffstest::TempDir& dir) : m_dir(dir) {}
    void OnColumnAdded() override {
        if (m_done) return;
        m_done = true;
        for (const char* name : {"b", "c", "d"}) ::unlink(m_dir.File(std::string("lib/sym/") + name).c_str());
        m_fifo = ::mkfifo(m_dir.File("lib/sym/b").c_str(), 0644) == 0;
        m_dir.MakeDir("lib/sym/c");
        m_link = ::symlink("/dev/zero", m_dir.File("lib/sym/d").c_str()) == 0;
    }
    bool Replaced() const { return m_done && m_fifo && m_link; }

private:
    const ffstest::TempDir& m_dir;
    bool m_done = false;
    bool m_fifo = false;
    bool m_link = false;
};

TEST_P(SymbolProviderTest, EntriesReplacedAfterListingGiveNoRow) {
    // A FIFO without a writer reads as empty, a directory not at all, a device without end.
    for (const char* name : {"a", "b", "c", "d", "e"}) WriteSymbol(name, U("P=") + name);
    ReplacingObserver observer(m_dir);
    std::vector<std::string> order;
    for (bool more = m_provider.GetFirst(observer, "Lib"); more;) {
        CRow row;
        more = m_provider.GetNext(row);
        order.push_back(CellsOf(row).at("P"));
    }
    ASSERT_TRUE(observer.Replaced());
    EXPECT_THAT(order, ElementsAre("a", "e"));
}

// VanishingProvider removes a symbol file after the finder listed it and before it is read.
class VanishingProvider : public DirectoryProvider {
public:
    using DirectoryProvider::DirectoryProvider;
    std::string victim;

protected:
    void ParseSymbol(const std::string& dir, const std::string& name) override {
        if (name == victim) std::remove((dir + "/sym/" + name).c_str());
        DirectoryProvider::ParseSymbol(dir, name);
    }
};

TEST_F(SymbolDirectoryTest, FileThatVanishesBeforeReadingGivesNoRow) {
    VanishingProvider provider(m_settings);
    provider.Register("Lib", LibraryPath());
    provider.victim = "b";
    for (const char* name : {"a", "b", "c"}) WriteSymbol(name, U("P=") + name);

    ffstest::RecordingObserver observer;
    std::vector<std::string> order;
    for (bool more = provider.GetFirst(observer, "Lib"); more;) {
        CRow row;
        more = provider.GetNext(row);
        order.push_back(CellsOf(row).at("P"));
    }
    EXPECT_THAT(order, ElementsAre("a", "c"));
}

// ThrowingProvider fails while parsing one symbol, as an allocation failure would.
class ThrowingProvider : public DirectoryProvider {
public:
    using DirectoryProvider::DirectoryProvider;
    std::string poison;

protected:
    void ParseSymbol(const std::string& dir, const std::string& name) override {
        if (name == poison) throw std::bad_alloc();
        DirectoryProvider::ParseSymbol(dir, name);
    }
};

TEST_F(SymbolDirectoryTest, SearchThatThrowsLeavesNothingToFetch) {
    ThrowingProvider provider(m_settings);
    provider.Register("Lib", LibraryPath());
    for (const char* name : {"a", "b", "c"}) WriteSymbol(name, U("P=") + name);

    ffstest::RecordingObserver observer;
    ASSERT_TRUE(provider.GetFirst(observer, "Lib"));
    CRow row;
    ASSERT_TRUE(provider.GetNext(row));  // the search stands at "b"

    // The next search drops the old rows and then fails midway; the failure reaches the caller.
    provider.poison = "b";
    EXPECT_THROW(provider.GetFirst(observer, "Lib"), std::bad_alloc);
    CRow after;
    EXPECT_FALSE(provider.GetNext(after));
    EXPECT_TRUE(after.empty());
}

// ---- Searching and paging -------------------------------------------------------------------

TEST_P(SymbolProviderTest, SearchWithoutSymbolsFindsNothing) {
    ffstest::RecordingObserver observer;
    CRow row;
    EXPECT_FALSE(m_provider.GetNext(row));  // before any search
    EXPECT_THAT(Search("Lib"), IsEmpty());  // directory without "sym"
    m_dir.MakeDir("lib/sym");
    EXPECT_THAT(Search("Lib"), IsEmpty());
    EXPECT_THAT(Search("Never registered"), IsEmpty());
    EXPECT_THAT(Search(""), IsEmpty());
}

TEST_P(SymbolProviderTest, RowsComeInNameOrderWithTheirFixedCells) {
    WriteSymbol("R2", U("Value=2k"));
    WriteSymbol("C1", U("Value=1n"));
    WriteSymbol("R10", U("Value=10k"));

    const std::vector<Cells> rows = Search();
    ASSERT_EQ(rows.size(), 3u);
    const char* expectedNames[] = {"C1", "R10", "R2"};
    const char* expectedValues[] = {"1n", "10k", "2k"};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expectedNames[i]);
        EXPECT_EQ(rows[i].at("Value"), expectedValues[i]);
        EXPECT_EQ(rows[i].at("Symbol"),
                  SearchPlugin::CMultiValueTagger::Tag(std::string("Lib:") + expectedNames[i]));
        EXPECT_EQ(rows[i].at("Duplicated"), "Uninitialized");
        PlaceInfo placeInfo;
        ASSERT_TRUE(PlaceInfo::Parse(rows[i].at(PlaceInfo::PI_COLUMN_NAME), placeInfo));
        EXPECT_THAT(placeInfo.Entries(), ElementsAre(Pair(PlaceInfo::PI_KEYWORD_DSNAME, "Lib"),
                                                     Pair(PlaceInfo::PI_KEYWORD_DSTYPE, "Symbols"),
                                                     Pair(PlaceInfo::PI_KEYWORD_SYMBOL, "Symbol")));
        EXPECT_EQ(rows[i].size(), 4u);
    }
}

TEST_P(SymbolProviderTest, RowsOfEverySizeComeBackWhole) {
    // Rows larger than the search's storage blocks, and many small ones around them.
    const std::string huge(300 << 10, 'h');
    const std::string larger(1 << 20, 'l');
    WriteSymbol("a-huge", U("P=") + huge + "\n" + U("Q=after"));
    for (int i = 0; i < 3000; ++i) WriteSymbol("b" + std::to_string(10000 + i), U("P=") + std::to_string(i));
    WriteSymbol("c-larger", U("P=") + larger);
    // Two large values in one file, and a large one continued.
    const std::string second(3 << 19, 'q');
    WriteSymbol("d-two", U("Q=") + second + "\r\n" + U("P=") + larger + "\n+" + larger);

    const std::vector<Cells> rows = Search();
    ASSERT_EQ(rows.size(), 3003u);
    EXPECT_EQ(rows.front().at("P"), huge);
    EXPECT_EQ(rows.front().at("Q"), "after");
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(rows[1 + i].at("P"), std::to_string(i));
    EXPECT_EQ(rows[3001].at("P"), larger);
    EXPECT_EQ(rows.back().at("P"), larger + larger);
    EXPECT_EQ(rows.back().at("Q"), second);
}

TEST_P(SymbolProviderTest, FilesAroundEveryBufferSizeReadWhole) {
    // Files of 2^k - 1, 2^k and 2^k + 1 bytes, the last line last: a read that stopped at any
    // power of two between 4 KiB and 256 KiB would cut it off.
    std::vector<size_t> sizes;
    for (int k = 12; k <= 18; ++k)
        for (int delta : {-1, 0, 1}) sizes.push_back((size_t{1} << k) + delta);
    const std::string head = U("P=");
    const std::string tail = "\n" + U("End=e");
    for (size_t size : sizes)
        WriteSymbol("f" + std::to_string(100000000 + size),
                    head + std::string(size - head.size() - tail.size(), 'x') + tail);

    const std::vector<Cells> rows = Search();
    ASSERT_EQ(rows.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(rows[i].at("P").size(), sizes[i] - head.size() - tail.size());
        EXPECT_EQ(rows[i].at("End"), "e");
    }
}

TEST_P(SymbolProviderTest, FixedCellsReplacePropertiesOfTheirColumns) {
    m_settings.columnNames = {{"Where", PlaceInfo::PI_COLUMN_NAME}, {"Dup", "duplicated"}};
    WriteSymbol("a", U("A=1") + "\n" + U("Where=here") + "\n" + U("Dup=twice") + "\n" + U("Z=26"));
    const std::vector<Cells> rows = Search();
    ASSERT_EQ(rows.size(), 1u);
    PlaceInfo placeInfo;
    EXPECT_TRUE(PlaceInfo::Parse(rows[0].at(PlaceInfo::PI_COLUMN_NAME), placeInfo));
    EXPECT_EQ(placeInfo.Get(PlaceInfo::PI_KEYWORD_DSNAME), "Lib");
    // The column keeps the spelling it was added with.
    EXPECT_EQ(rows[0].at("duplicated"), "Uninitialized");
    EXPECT_EQ(rows[0].at("A"), "1");
    EXPECT_EQ(rows[0].at("Z"), "26");
    EXPECT_EQ(rows[0].size(), 5u);
}

// A derived class may parse under another data source; a property under that source's column of
// the place information's name still yields to the place text, in one cell.
TEST_F(SymbolDirectoryTest, PlaceTextReplacesAPropertyOfItsNameFromAnotherDataSource) {
    class SwitchingProvider : public DirectoryProvider {
    public:
        using DirectoryProvider::DirectoryProvider;

    protected:
        void ParseSymbol(const std::string& dir, const std::string& name) override {
            m_dsName = "Other";
            DirectoryProvider::ParseSymbol(dir, name);
            m_dsName = "Lib";
        }
    };
    m_settings.columnNames = {{"Where", PlaceInfo::PI_COLUMN_NAME}};
    WriteSymbol("a", U("Where=here") + "\n" + U("A=1"));
    WriteSymbol("b", U("Where=there"));
    SwitchingProvider provider(m_settings);
    provider.Register("Lib", LibraryPath());
    provider.Register("Other", LibraryPath());
    ffstest::RecordingObserver observer;
    std::vector<CRow> rows;
    for (bool more = provider.GetFirst(observer, "Lib"); more;) {
        rows.emplace_back();
        more = provider.GetNext(rows.back());
    }
    ASSERT_EQ(rows.size(), 2u);
    for (const CRow& row : rows) {
        const Cells cells = CellsOf(row);
        EXPECT_EQ(row.size(), cells.size());
        PlaceInfo placeInfo;
        EXPECT_TRUE(PlaceInfo::Parse(cells.at(PlaceInfo::PI_COLUMN_NAME), placeInfo));
        EXPECT_EQ(placeInfo.Get(PlaceInfo::PI_KEYWORD_DSNAME), "Lib");
    }
    EXPECT_EQ(CellsOf(rows[0]).at("A"), "1");
    EXPECT_EQ(rows[0].size(), 4u);
}

TEST_P(SymbolProviderTest, ALongRowKeepsTheLastCellOfEachColumnInOrder) {
    // Names in falling order, each twice: a row far longer than the usual dozen cells.
    std::string bytes;
    Cells expected;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "P" + std::to_string(299 - i % 150);
        bytes += U(name + "=" + std::to_string(i)) + "\n";
        expected[name] = std::to_string(i);
    }
    WriteSymbol("long", bytes);
    const std::vector<Cells> rows = Search();
    ASSERT_EQ(rows.size(), 1u);
    Cells properties = rows[0];
    properties.erase("Symbol");
    properties.erase(PlaceInfo::PI_COLUMN_NAME);
    properties.erase("Duplicated");
    EXPECT_EQ(properties, expected);
}

TEST_P(SymbolProviderTest, OneSymbolIsDeliveredByTheOnlyGetNext) {
    WriteSymbol("Only", "");
    ffstest::RecordingObserver observer;
    ASSERT_TRUE(m_provider.GetFirst(observer, "Lib"));
    CRow row;
    EXPECT_FALSE(m_provider.GetNext(row));
    EXPECT_EQ(CellsOf(row).at("Symbol"), SearchPlugin::CMultiValueTagger::Tag("Lib:Only"));
}

TEST_P(SymbolProviderTest, ReusedRowKeepsCellsTheCurrentSymbolLacks) {
    WriteSymbol("a", U("Only=a") + "\n" + U("Both=a"));
    WriteSymbol("b", U("Both=b"));
    ffstest::RecordingObserver observer;
    ASSERT_TRUE(m_provider.GetFirst(observer, "Lib"));
    CRow row;
    EXPECT_TRUE(m_provider.GetNext(row));
    EXPECT_FALSE(m_provider.GetNext(row));
    const Cells cells = CellsOf(row);
    EXPECT_EQ(cells.at("Only"), "a");
    EXPECT_EQ(cells.at("Both"), "b");
    EXPECT_EQ(cells.at("Symbol"), SearchPlugin::CMultiValueTagger::Tag("Lib:b"));
}

TEST_P(SymbolProviderTest, ColumnsGrowAsTheSearchMeetsThem) {
    WriteSymbol("1", U("Common=x"));
    WriteSymbol("2", U("Common=y"));
    WriteSymbol("3", U("Common=z") + "\n" + U("Rare=r"));
    Register("Placed", LibraryPath(), true);

    EXPECT_THAT(m_provider.Columns("Lib"), IsEmpty());
    ffstest::RecordingObserver observer;
    ASSERT_TRUE(m_provider.GetFirst(observer, "Lib"));
    // Common, Symbol and Rare, each announced once.
    EXPECT_EQ(observer.added, 3);
    EXPECT_THAT(NamesOf(m_provider.Columns("Lib")), ElementsAre("Common", "Rare", "Symbol"));

    CRow row;
    m_provider.GetNext(row);
    // The fixed cells join at the first GetNext; the place-information column as a property column
    // because this data source was registered without it.
    EXPECT_EQ(observer.added, 5);
    const CColumnSet columns = m_provider.Columns("Lib");
    EXPECT_THAT(NamesOf(columns), ElementsAre("Common", "Duplicated", "PlaceInfo", "Rare", "Symbol"));
    EXPECT_EQ(columns.find({PlaceInfo::PI_COLUMN_NAME, 0})->second, 1);
    while (m_provider.GetNext(row)) {
    }
    EXPECT_EQ(observer.added, 5);

    // A data source registered with the place-information column keeps it as kind 2.
    ffstest::RecordingObserver placedObserver;
    ASSERT_TRUE(m_provider.GetFirst(placedObserver, "Placed"));
    m_provider.GetNext(row);
    EXPECT_EQ(placedObserver.added, 4);
    EXPECT_EQ(m_provider.Columns("Placed").find({PlaceInfo::PI_COLUMN_NAME, 0})->second, 2);
}

TEST_P(SymbolProviderTest, NewSearchReplacesRowsAndKeepsColumns) {
    WriteSymbol("a", U("First=1"));
    EXPECT_EQ(Search().size(), 1u);

    ::unlink(m_dir.File("lib/sym/a").c_str());
    WriteSymbol("b", U("Second=2"));
    WriteSymbol("c", "");
    ffstest::RecordingObserver second;
    const std::vector<Cells> rows = Search("Lib", second);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].count("First"), 0u);
    EXPECT_EQ(rows[0].at("Second"), "2");
    EXPECT_EQ(second.added, 1);  // only "Second" is new
    EXPECT_THAT(NamesOf(m_provider.Columns("Lib")),
                ElementsAre("Duplicated", "First", "PlaceInfo", "Second", "Symbol"));

    // Searching another, empty data source drops the rows of the last one.
    ffstest::RecordingObserver observer;
    EXPECT_FALSE(m_provider.GetFirst(observer, "Nowhere"));
    CRow row;
    EXPECT_FALSE(m_provider.GetNext(row));
    EXPECT_TRUE(row.empty());
}

TEST_P(SymbolProviderTest, RowsOfManyKindsInTurnKeepTheirOwnCells) {
    // Property names that differ only in letter case map to columns of their own; files mix thirty
    // sets of properties in turn, and two data sources of the same files are searched one after the
    // other: each row holds exactly its own cells and its own data source's place information. The
    // names hold the bytes that tagging escapes.
    m_settings.columnNames = {{"value", "Lower"}};
    std::vector<Cells> expected;
    for (int file = 0; file < 60; ++file) {
        const int kind = file % 30;
        std::string bytes = U("Value=V" + std::to_string(file)) + "\n" + U("value=v" + std::to_string(file));
        Cells cells = {{"Value", "V" + std::to_string(file)}, {"Lower", "v" + std::to_string(file)}};
        for (int bit = 0; bit < 5; ++bit)
            if (kind & (1 << bit)) {
                const std::string name = "P" + std::to_string(bit);
                bytes += "\n" + U(name + "=" + std::string(static_cast<size_t>(file), 'x'));
                cells[name] = std::string(static_cast<size_t>(file), 'x');
            }
        char name[8];
        std::snprintf(name, sizeof(name), "s%02d|\\", file);
        WriteSymbol(name, bytes);
        cells["Symbol"] = std::string(name);
        cells["Duplicated"] = "Uninitialized";
        expected.push_back(cells);
    }
    Register("Ot|h\\er", LibraryPath());
    for (const std::string ds : {"Lib", "Ot|h\\er", "Lib"}) {
        SCOPED_TRACE(ds);
        const std::vector<Cells> rows = Search(ds);
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            Cells want = expected[i];
            want["Symbol"] = SearchPlugin::CMultiValueTagger::Tag(ds + (":" + want["Symbol"]));
            Cells got = rows[i];
            PlaceInfo placeInfo;
            ASSERT_TRUE(PlaceInfo::Parse(got[PlaceInfo::PI_COLUMN_NAME], placeInfo));
            EXPECT_EQ(placeInfo.Get(PlaceInfo::PI_KEYWORD_DSNAME), ds);
            got.erase(PlaceInfo::PI_COLUMN_NAME);
            EXPECT_EQ(got, want) << "row " << i;
        }
    }
}

// ---- Extension points -----------------------------------------------------------------------

// MemoryProvider serves symbol files from memory and records the logical lines it is handed, so
// the line cutting shows on its own; it also renders the symbol value its own way.
class MemoryProvider : public CSymbolDataProvider {
public:
    using CSymbolDataProvider::CSymbolDataProvider;
    std::map<std::string, std::string> files;
    std::vector<std::pair<std::string, bool>> lines;

    std::vector<std::pair<std::string, bool>> LinesOf(const std::string& bytes) {
        files["probe"] = bytes;
        lines.clear();
        m_symbol.clear();
        ParseSymbol("mem", "probe");
        return lines;
    }
    void Register(const std::string& name, const std::string& path) { RegisterDataSource(name, path); }

protected:
    bool ReadSymbolFile(const std::string&, const std::string& name, char*& buffer, long& size) override {
        const auto it = files.find(name);
        if (it == files.end()) return false;
        size = static_cast<long>(it->second.size());
        buffer = new char[it->second.size() + 1];
        it->second.copy(buffer, it->second.size());
        buffer[size] = '\0';
        return true;
    }
    void ParseULine(const std::string& line, bool continued) override {
        lines.emplace_back(line, continued);
        CSymbolDataProvider::ParseULine(line, continued);
    }
    std::string PrepareSymbolValue(const std::string& name) override { return "<" + name + ">"; }
};

TEST(SymbolLineCuttingTest, LogicalLinesReachTheLineReader) {
    using Lines = std::vector<std::pair<std::string, bool>>;
    const std::string nul(1, '\0');
    const struct {
        const char* label;
        std::string bytes;
        Lines expected;
    } cases[] = {
        {"empty", "", {}},
        {"one line", "a", {{"a", false}}},
        {"run of breaks", "a\r\n\r\n\rb\n", {{"a", false}, {"b", false}}},
        {"LF continuation", "a\n+b", {{"a\n\nb", true}}},
        {"CRLF continuation", "a\r\n+b", {{"a\n\n\nb", true}}},
        {"blank lines swallowed", "a\n\n+b", {{"a\n\n\nb", true}}},
        {"flag ends with its line", "a\n+b\n+c\nd", {{"a\n\nb\n\nc", true}, {"d", false}}},
        {"'+' at the start", "+a", {{"+a", false}}},
        {"'+' at the end", "a\n+", {{"a\n\n", true}}},
        {"continuing an empty first line", "\n+a", {{"\n\na", true}}},
        {"NUL ends a line", "a" + nul + "b", {{"a", false}, {"b", false}}},
        {"NUL before '+'", "a" + nul + "+b", {{"a", false}, {"+b", false}}},
        {"NULs and breaks", nul + "\n" + nul + nul + "a" + nul, {{"a", false}}},
    };
    ffstest::TestSettings settings;
    MemoryProvider provider(settings);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(provider.LinesOf(c.bytes), c.expected);
    }
}

TEST(SymbolExtensionPointsTest, OverridesReplaceReadingAndSymbolValue) {
    ffstest::TestSettings settings;
    MemoryProvider provider(settings);
    // The finder still lists the directory; the provider reads its own bytes for what it lists.
    ffstest::TempDir dir;
    dir.Write("sym/x", U("P=from disk"));
    provider.Register("Mem", dir.Path());
    provider.files = {{"x", U("P=1")}};

    ffstest::RecordingObserver observer;
    ASSERT_TRUE(provider.GetFirst(observer, "Mem"));
    CRow row;
    EXPECT_FALSE(provider.GetNext(row));
    const Cells cells = CellsOf(row);
    EXPECT_EQ(cells.at("P"), "1");
    EXPECT_EQ(cells.at("Symbol"), "<x>");
}

// OrderProvider records the reading steps as the base calls them, each handing on to the base.
class OrderProvider : public CSymbolDataProvider {
public:
    using CSymbolDataProvider::CSymbolDataProvider;
    std::vector<std::string> calls;
    void Register(const std::string& name, const std::string& path) { RegisterDataSource(name, path); }

protected:
    void ParseSymbol(const std::string& dir, const std::string& name) override {
        calls.push_back("ParseSymbol " + name);
        CSymbolDataProvider::ParseSymbol(dir, name);
    }
    bool ReadSymbolFile(const std::string& dir, const std::string& name, char*& buffer, long& size) override {
        calls.push_back("ReadSymbolFile " + name);
        return CSymbolDataProvider::ReadSymbolFile(dir, name, buffer, size);
    }
    std::string PrepareSymbolValue(const std::string& name) override {
        calls.push_back("PrepareSymbolValue " + name);
        return CSymbolDataProvider::PrepareSymbolValue(name);
    }
    void ParseULine(const std::string& line, bool continued) override {
        calls.push_back("ParseULine " + line.substr(0, 1));
        CSymbolDataProvider::ParseULine(line, continued);
    }
};

TEST(SymbolExtensionPointsTest, ReadingStepsComeInTheirOrderForEverySymbol) {
    ffstest::TestSettings settings;
    OrderProvider provider(settings);
    ffstest::TempDir dir;
    dir.Write("sym/a", "V 1\n" + U("P=1"));
    dir.Write("sym/b", "");
    provider.Register("Lib", dir.Path());
    ffstest::RecordingObserver observer;
    ASSERT_TRUE(provider.GetFirst(observer, "Lib"));
    EXPECT_THAT(provider.calls,
                ElementsAre("ParseSymbol a", "ReadSymbolFile a", "ParseULine V", "ParseULine U",
                            "PrepareSymbolValue a", "ParseSymbol b", "ReadSymbolFile b", "PrepareSymbolValue b"));
}

// ---- Provider surface -----------------------------------------------------------------------

TEST_P(SymbolProviderTest, ProviderSurface) {
    ffstest::TestSettings settings;
    CSymbolDataProvider bare(settings);
    EXPECT_TRUE(bare.initialize());
    EXPECT_TRUE(bare.IsValid());
    EXPECT_STREQ(bare.GetType(), "Symbols");
    EXPECT_THAT(bare.GetDSNames(), IsEmpty());
    EXPECT_THAT(bare.Columns("Anything"), IsEmpty());
    EXPECT_TRUE(bare.Repair("Anything"));
    EXPECT_EQ(bare.GetRepairDetails("Anything"), "");
    EXPECT_FALSE(bare.IsLive());
    EXPECT_EQ(bare.GetLastModificationTime("Anything"), 0);

    // Registered names compare without letter case.
    EXPECT_THAT(m_provider.GetDSNames(), ElementsAre("Lib"));
    EXPECT_EQ(m_provider.GetDSNames().count("LIB"), 1u);
}

TEST_F(SymbolDirectoryTest, OffersASymbolsConfigurationCreator) {
    auto provider = boost::make_shared<DirectoryProvider>(m_settings);
    const auto creator = FreeFormSearch::DPConfiguration::ExtractConfigCreator(provider);
    ASSERT_TRUE(creator);
    EXPECT_NE(dynamic_cast<const FreeFormSearch::SymbolsDataSourceConfigurationCreator*>(creator.get()),
              nullptr);
}

TEST(SymbolProviderConcurrencyTest, AccessorsShareTheLockAndModificationTimeNeverWaits) {
    ffstest::TestSettings settings;
    DirectoryProvider provider(settings);
    provider.Register("A", "/nonexistent");

    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (!provider.IsValid() || provider.GetDSNames().size() != 1 ||
                    provider.Columns("A").size() != 0 || std::string(provider.GetType()) != "Symbols")
                    failed = true;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(failed);

    // While another thread holds the lock, the modification time comes back at once.
    LumoUtils::CriticalSectionGuard held(provider.GetLock());
    std::int64_t time = -1;
    std::thread asker([&] { time = provider.GetLastModificationTime("A"); });
    asker.join();
    EXPECT_EQ(time, 0);
}

}  // namespace
