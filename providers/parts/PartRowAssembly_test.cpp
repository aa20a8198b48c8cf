/*
 * Checks the rows that a parts search gives, cell by cell, for parts whose data each test makes
 * up. A test fills the fixture's library with symbol files and parts, makes a provider over it and
 * then reads the rows. Tests that look at parts one by one go through SearchParts. Those that
 * depend on what passes between two calls, such as a reused row, a new column or an exception,
 * call GetFirst and GetNext themselves. Where a test has a table of cases, each case becomes one
 * part and row i is checked against case i.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <stdexcept>

#include <ffsearch/providers/parts/PartsProviderTest.h>

namespace ffstest {
namespace {

using SearchPlugin::PlaceInfo;

const char* const kPlace = PlaceInfo::PI_COLUMN_NAME;
using Pins = std::vector<LibPin>;
using Texts = std::vector<std::string>;

// With gives the part data that `set` makes of an empty one.
template <class Set>
LibPartData With(Set set) {
    // Value-initialised, so a case that sets one field leaves the others at their defaults, and
    // its row shows what that field alone brings about.
    LibPartData data{};
    set(data);
    return data;
}

// Each test runs on a fixture object of its own. SearchParts adds partition "A" on every call, so
// a test calls it once.
class PartRowAssemblyTest : public PartsProviderTest {
protected:
    // SearchParts puts `parts` into partition "A" and gives the rows of a search of it.
    std::vector<Cells> SearchParts(const std::vector<std::pair<std::string, LibPartData>>& parts) {
        m_library.AddPartsPartition(kScheme, "A");
        for (const auto& part : parts) m_library.AddPart("A", part.first, part.second);
        m_provider = MakeProvider();
        std::vector<Cells> rows = Search(*m_provider, "A");
        // GoogleTest's fatal assertions cannot stand in a function that returns a value, so this
        // one only records a failure. Callers assert the row count again before they index the
        // rows.
        EXPECT_EQ(parts.size(), rows.size());
        return rows;
    }

    // Cell gives the text of `column` in `row`, or nullopt when the row has no such cell.
    static std::optional<std::string> Cell(const Cells& row, const std::string& column) {
        const auto it = row.find(column);
        // A missing cell and an empty one are different results: nullopt means that no step wrote
        // the column, "" that a step wrote an empty text.
        if (it == row.end()) return std::nullopt;
        return it->second;
    }

    // Held by the fixture, so the provider outlives SearchParts. As a member of the derived class
    // it is destroyed before the members of the base.
    std::unique_ptr<FreeFormSearch::CPdbDataProvider> m_provider;
};

// The whole row is compared, so a cell too many fails just as a missing or misplaced one does.
TEST_F(PartRowAssemblyTest, WritesEveryDatumOfAPartInItsColumn) {
    LibPartData data{};
    data.label = "R-10k";
    data.name = "Resistor";
    data.type = "Discrete";
    data.description = "10k 1%";
    data.timestamp = 1234;
    data.cells = {"R0603", "R0805"};
    data.symbols = {"res"};
    // The delimiter within the value has to be escaped, or the text would read back as two models:
    // "spice|r" becomes "|spice\|r|".
    data.models = {"spice|r"};
    data.reuseBlocks = {"Filter"};
    // The default symbol gets no column of its own. It moves an equal entry to the front of the
    // symbols and makes the place information name the "Symbol" column.
    data.defaultSymbol = "res";
    data.topCell = "TOP";
    data.bottomCell = "BOT";
    data.refDesPrefix = "R";
    data.height = 12;
    data.undersideSpace = 3;
    data.alternateCells = std::vector<std::string>{"R0402", "R1206"};
    data.gates = std::vector<std::string>{"G1"};
    // The gates belong to two symbols, and both are expected, as the step asks with an empty
    // symbol name: "|A|B|".
    data.symbolGates = std::vector<LibSymbolGate>{{"res", "A"}, {"res2", "B"}};
    data.pins = std::vector<LibPin>{{"1", "IN"}, {"2", "OUT"}, {"3", "BI"}};
    data.properties = std::vector<LibProperty>{{"Value", "10k"}, {"Tolerance", "1%", 3}};
    // A symbol name is completed from the recorded symbol files: "res" becomes "Passive:res.1".
    // Without this file the "Symbol" cell would be empty.
    AddSymbolFile("Passive", "res", ".1");

    const std::vector<Cells> rows = SearchParts({{"R1", data}});
    ASSERT_EQ(1u, rows.size());
    // The text of the place cell is taken from the row itself, because its entries are compared
    // separately below. If the cell were missing, the expected "" would have no counterpart and
    // the comparison would still fail.
    const Cells expected = {{"Part Number", "R1"},
                            {"Part Label", "R-10k"},
                            {"Part Name", "Resistor"},
                            {"Part Type", "Discrete"},
                            {"Description", "10k 1%"},
                            {"Timestamp", "1234"},
                            {"Top Cell", "TOP"},
                            {"Bottom Cell", "BOT"},
                            {"Alternate Cells", "|R0402|R1206|"},
                            {"Reference Designator Prefix", "R"},
                            {"Height", "12"},
                            {"Underside Space", "3"},
                            {"Symbol Gates", "|A|B|"},
                            {"Part Gates", "|G1|"},
                            {"Pins", "1(IN) 2(OUT) 3(BI)"},
                            {"Value", "10k"},
                            {"Tolerance", "1%"},
                            {"Cell", "|R0603|R0805|"},
                            {"Symbol", "|Passive:res.1|"},
                            {"Associated Models", "|spice\\|r|"},
                            {"Associated ReuseBlocks", "|Filter|"},
                            {kPlace, rows[0].count(kPlace) ? rows[0].at(kPlace) : ""},
                            {"Duplicated", "Uninitialized"}};
    EXPECT_EQ(expected, rows[0]);
    const std::map<std::string, std::string> place = {{PlaceInfo::PI_KEYWORD_DSTYPE, kType},
                                                      {PlaceInfo::PI_KEYWORD_DSNAME, "A"},
                                                      {PlaceInfo::PI_KEYWORD_PART, "Part Number"},
                                                      {PlaceInfo::PI_KEYWORD_SYMBOL, "Symbol"},
                                                      {PlaceInfo::PI_KEYWORD_CELL, "Cell"}};
    EXPECT_EQ(place, Place(rows[0]).Entries());
}

// The library's text and number steps write their cells whatever the query answers, from an output
// emptied beforehand; hence "" and "0". Steps that depend on finding something leave their columns
// out.
TEST_F(PartRowAssemblyTest, PartWithoutDataGetsTheBasicCellsOnly) {
    LibPartData unknownToLibrary;
    // P2 is listed in the partition but unknown to the library. Its row must look like that of P1,
    // a part without data.
    unknownToLibrary.inLibrary = false;
    const std::vector<Cells> rows = SearchParts({{"P1", {}}, {"P2", unknownToLibrary}});
    ASSERT_EQ(2u, rows.size());
    for (const Cells& row : rows) {
        SCOPED_TRACE(row.at("Part Number"));
        Cells expected = {{"Part Number", row.at("Part Number")},
                          {"Part Label", ""},
                          {"Part Name", ""},
                          {"Part Type", ""},
                          {"Description", ""},
                          {"Timestamp", "0"},
                          {"Symbol", ""},
                          {"Duplicated", "Uninitialized"}};
        expected[kPlace] = row.count(kPlace) ? row.at(kPlace) : "";
        EXPECT_EQ(expected, row);
        // There is no symbol entry although the "Symbol" cell exists: the part has neither a
        // default symbol nor a completed reference. The part entry stays, as the part number is
        // not empty.
        const std::map<std::string, std::string> place = {{PlaceInfo::PI_KEYWORD_DSTYPE, kType},
                                                          {PlaceInfo::PI_KEYWORD_DSNAME, "A"},
                                                          {PlaceInfo::PI_KEYWORD_PART, "Part Number"},
                                                          {PlaceInfo::PI_KEYWORD_CELL, "Cell"}};
        EXPECT_EQ(place, Place(row).Entries());
    }
}

// Whether "Height" and "Underside Space" are written depends on the answer of the query, not on
// the number, so 0 and negative values get cells too.
TEST_F(PartRowAssemblyTest, NumbersAreWrittenInDecimal) {
    // The texts for INT_MAX and INT_MIN assume a 32-bit int. INT_MIN has no positive counterpart
    // in int, so a conversion that negated the number first would overflow.
    const struct {
        int timestamp, height, underside;
        const char *timestampText, *heightText, *undersideText;
    } cases[] = {{-5, 0, 0, "-5", "0", "0"},
                 {INT_MAX, -1, 250, "2147483647", "-1", "250"},
                 {INT_MIN, 7, -30, "-2147483648", "7", "-30"}};
    std::vector<std::pair<std::string, LibPartData>> parts;
    for (const auto& c : cases) {
        LibPartData data;
        data.timestamp = c.timestamp;
        data.height = c.height;
        data.undersideSpace = c.underside;
        // The size is read before the part is added, so the names run "P0", "P1", "P2" and no two
        // parts share one.
        parts.emplace_back("P" + std::to_string(parts.size()), data);
    }
    const std::vector<Cells> rows = SearchParts(parts);
    ASSERT_EQ(3u, rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].timestampText);
        EXPECT_EQ(cases[i].timestampText, rows[i].at("Timestamp"));
        EXPECT_EQ(cases[i].heightText, rows[i].at("Height"));
        EXPECT_EQ(cases[i].undersideText, rows[i].at("Underside Space"));
    }
}

// Empty lists are not all treated alike. A parts database list that is found but empty gives a
// cell with the empty text, whereas a library list that the part does not have, or an empty list
// of reuse blocks, gives no cell.
TEST_F(PartRowAssemblyTest, ListsArePresentPossiblyEmptyOrLeftOut) {
    const struct {
        std::string title;
        LibPartData data;
        std::string column;
        std::optional<std::string> expected;
    } cases[] = {
        {"pins", With([](LibPartData& d) {
             d.pins = Pins{{"1", "IN"}, {"2", "OUT"}, {"3", "BI"}};
         }),
         "Pins", "1(IN) 2(OUT) 3(BI)"},
        {"pins with blanks", With([](LibPartData& d) {
             // Blanks are kept as they are, and a pin with neither number nor type still gives its
             // parentheses: "A 1(PWR)", a space, then "()".
             d.pins = Pins{{"A 1", "PWR"}, {"", ""}};
         }),
         "Pins", "A 1(PWR) ()"},
        {"no pins", With([](LibPartData& d) { d.pins = Pins{}; }), "Pins", ""},
        {"pins absent", {}, "Pins", std::nullopt},
        {"alternate cells", With([](LibPartData& d) {
             // With no preferred value the empty entries go first. The leading delimiter, the
             // empty entry with its delimiter, then the escaped "X\|1" with its own make
             // "||X\|1|".
             d.alternateCells = Texts{"X|1", ""};
         }),
         "Alternate Cells", "||X\\|1|"},
        {"no alternate cells", With([](LibPartData& d) { d.alternateCells = Texts{}; }), "Alternate Cells",
         ""},
        {"symbol gates of all symbols", With([](LibPartData& d) {
             // The gates keep the order of the list and are not sorted: G2 stays before G1.
             d.symbolGates = std::vector<LibSymbolGate>{{"s1", "G2"}, {"s2", "G1"}};
         }),
         "Symbol Gates", "|G2|G1|"},
        {"gates absent", {}, "Part Gates", std::nullopt},
        {"models", With([](LibPartData& d) {
             d.models = {"m2", "m1"};
         }),
         "Associated Models", "|m2|m1|"},
        {"no models", {}, "Associated Models", std::nullopt},
        {"cells", With([](LibPartData& d) {
             d.cells = {"C2", "C1"};
         }),
         "Cell", "|C2|C1|"},
        {"no cells", {}, "Cell", std::nullopt},
        {"used by reuse blocks", With([](LibPartData& d) {
             d.reuseBlocks = {"RB1", "RB2"};
         }),
         "Associated ReuseBlocks", "|RB1|RB2|"},
        {"used by no reuse block", {}, "Associated ReuseBlocks", std::nullopt},
        {"empty top cell", With([](LibPartData& d) { d.topCell = ""; }), "Top Cell", ""},
        {"no top cell", {}, "Top Cell", std::nullopt},
        {"no prefix", {}, "Reference Designator Prefix", std::nullopt},
        {"no height", {}, "Height", std::nullopt},
    };
    std::vector<std::pair<std::string, LibPartData>> parts;
    for (const auto& c : cases) parts.emplace_back("P" + std::to_string(parts.size()), c.data);
    // The rows have to come in the order in which the parts were added. With more than ten cases,
    // an order by name would put "P10" before "P2" and pair rows with the wrong cases.
    const std::vector<Cells> rows = SearchParts(parts);
    ASSERT_EQ(parts.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        EXPECT_EQ(cases[i].expected, Cell(rows[i], cases[i].column));
    }
}

// A bare symbol name matches in any partition, with any extension and whatever its case, so "A"
// gives Lib:A.1, Lib:A.2 and Other:a.3. A partition before the colon or an extension after the dot
// narrows this: "A.2" gives Lib:A.2 alone. A default symbol changes the order but adds no
// reference.
TEST_F(PartRowAssemblyTest, SymbolReferencesAreOrderedAndCompletedFromTheCache) {
    AddSymbolFile("Lib", "A", ".1");
    AddSymbolFile("Lib", "A", ".2");
    AddSymbolFile("Lib", "B", ".1");
    // The lower-case name shows that "A" finds it all the same and that the reference keeps the
    // spelling of the symbol file.
    AddSymbolFile("Other", "a", ".3");
    const struct {
        std::string title;
        std::vector<std::string> symbols;
        std::optional<std::string> defaultSymbol;
        std::string expected;
        // True when the part has a default symbol or at least one completed reference. It can
        // therefore be true beside an empty "Symbol" cell: the default "Gone" completes to nothing
        // but still counts.
        bool placesSymbol;
    } cases[] = {
        {"default first, ignoring case", {"B", "A"}, "a", "|Lib:A.1|Lib:A.2|Other:a.3|Lib:B.1|", true},
        {"library order without a default",
         {"B", "A"},
         std::nullopt,
         "|Lib:B.1|Lib:A.1|Lib:A.2|Other:a.3|",
         true},
        {"unknown symbol gives nothing", {"Missing", "B"}, std::nullopt, "|Lib:B.1|", true},
        {"partition and extension narrow", {"other:A", "A.2"}, std::nullopt, "|Other:a.3|Lib:A.2|", true},
        {"default unknown to the cache", {"Gone"}, "Gone", "", true},
        {"default without library symbols", {}, "A", "", true},
        {"symbol unknown to the cache", {"Gone"}, std::nullopt, "", false},
        {"no symbols", {}, std::nullopt, "", false},
    };
    std::vector<std::pair<std::string, LibPartData>> parts;
    for (const auto& c : cases) {
        LibPartData data;
        data.symbols = c.symbols;
        data.defaultSymbol = c.defaultSymbol;
        parts.emplace_back("P" + std::to_string(parts.size()), data);
    }
    const std::vector<Cells> rows = SearchParts(parts);
    ASSERT_EQ(parts.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        EXPECT_EQ(cases[i].expected, rows[i].at("Symbol"));
        EXPECT_EQ(cases[i].placesSymbol, Place(rows[i]).Has(PlaceInfo::PI_KEYWORD_SYMBOL));
    }
}

// The property step stands after the description and the top cell and before "Cell", "Symbol", the
// reuse blocks and the duplicate mark. So "Description" ends as "pdb text", while "Cell" ends as
// "|C1|" if the library has cells. A later step that writes nothing leaves the property's cell
// standing.
TEST_F(PartRowAssemblyTest, PropertiesReplaceEarlierCellsAndYieldToLaterOnes) {
    // Lets the "Symbol" property "B" complete to "|Lib:B.1|". In the last case the part also lists
    // the symbol "Gone"; the list then takes the property's place even though it completes to
    // nothing, and the cell is empty.
    AddSymbolFile("Lib", "B", ".1");
    // Each part gets a description and a top cell, so the first two cases have an earlier cell to
    // replace. The data comes in by value, so a case can bring library data of its own.
    const auto withProperty = [](const std::string& name, const std::string& value, LibPartData data = {}) {
        data.description = "library text";
        data.topCell = "TOP";
        data.properties = std::vector<LibProperty>{{name, value}};
        return data;
    };
    const struct {
        std::string title;
        LibPartData data;
        std::string column;
        std::string expected;
    } cases[] = {
        {"replaces the description", withProperty("Description", "pdb text"), "Description", "pdb text"},
        {"replaces a cell whatever its case", withProperty("top cell", "T2"), "Top Cell", "T2"},
        {"stays without library cells", withProperty("Cell", "C9"), "Cell", "C9"},
        {"yields to library cells",
         withProperty("Cell", "C9", With([](LibPartData& d) { d.cells = {"C1"}; })), "Cell", "|C1|"},
        {"symbol property is completed", withProperty("Symbol", "B"), "Symbol", "|Lib:B.1|"},
        {"yields to the duplicate mark", withProperty("Duplicated", "yes"), "Duplicated", "Uninitialized"},
        {"stays when no reuse block uses the part", withProperty("Associated ReuseBlocks", "RBx"),
         "Associated ReuseBlocks", "RBx"},
        {"yields to reuse blocks",
         withProperty("Associated ReuseBlocks", "RBx", With([](LibPartData& d) { d.reuseBlocks = {"RB1"}; })),
         "Associated ReuseBlocks", "|RB1|"},
        {"new column", withProperty("Value", "10k"), "Value", "10k"},
        {"symbol property yields to library symbols",
         withProperty("Symbol", "B", With([](LibPartData& d) { d.symbols = {"Gone"}; })), "Symbol", ""},
    };
    std::vector<std::pair<std::string, LibPartData>> parts;
    for (const auto& c : cases) parts.emplace_back("P" + std::to_string(parts.size()), c.data);
    const std::vector<Cells> rows = SearchParts(parts);
    ASSERT_EQ(parts.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        EXPECT_EQ(cases[i].expected, Cell(rows[i], cases[i].column).value_or("<none>"));
    }
    // Row 4 is the case "symbol property is completed", so this index must follow if cases are
    // moved. The part has no default symbol; the entry comes from the completed reference alone.
    EXPECT_TRUE(Place(rows[4]).Has(PlaceInfo::PI_KEYWORD_SYMBOL));
}

TEST_F(PartRowAssemblyTest, FreshRowsStaySearchableWhenTheirColumnsRecurAfterNewOnes) {
    const auto withValues = [](std::vector<LibProperty> properties) {
        LibPartData data;
        data.properties = std::move(properties);
        return data;
    };
    // P3 writes the columns of P1 again after P2 added columns on both sides of "Value".
    m_library.AddPartsPartition(kScheme, "A")
        .AddPart("A", "P1", withValues({{"Value", "1"}}))
        .AddPart("A", "P2", withValues({{"Alpha", "a"}, {"Zed", "z"}}))
        .AddPart("A", "P3", withValues({{"Value", "3"}}));
    const auto provider = MakeProvider();
    RecordingObserver observer;
    ASSERT_TRUE(provider->GetFirst(observer, "A"));
    const struct {
        std::string column, text;
        bool hasAlpha;
    } expected[] = {{"Value", "1", false}, {"Zed", "z", true}, {"Value", "3", false}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.column + "=" + e.text);
        // A new row for each part: P3 must not show "Alpha", which a row reused from P2 would
        // keep.
        SearchPlugin::CRow row;
        provider->GetNext(row);
        const Cells cells = ToCells(row);
        EXPECT_EQ(e.text, cells.at(e.column));
        EXPECT_EQ(e.hasAlpha, cells.count("Alpha") == 1);
        // Finding each cell by its own key proves the order within the row. A cell inserted at a
        // wrong place would still turn up in this loop, but find would miss it.
        for (auto cell = row.begin(); cell != row.end(); ++cell) EXPECT_EQ(cell, row.find(cell->first));
    }
}

TEST_F(PartRowAssemblyTest, ReusedRowKeepsUnwrittenCellsButNotThePreviousSymbols) {
    AddSymbolFile("Lib", "B", ".1");
    LibPartData first;
    first.topCell = "T1";
    first.symbols = {"B"};
    first.defaultSymbol = "B";
    first.properties = std::vector<LibProperty>{{"Value", "1"}};
    LibPartData third;
    third.topCell = "T3";
    m_library.AddPartsPartition(kScheme, "A")
        .AddPart("A", "P1", first)
        .AddPart("A", "P2")
        .AddPart("A", "P3", third);
    const auto provider = MakeProvider();
    RecordingObserver observer;
    ASSERT_TRUE(provider->GetFirst(observer, "A"));

    SearchPlugin::CRow row;
    EXPECT_TRUE(provider->GetNext(row));
    EXPECT_EQ("|Lib:B.1|", ToCells(row).at("Symbol"));
    EXPECT_TRUE(provider->GetNext(row));
    Cells cells = ToCells(row);
    EXPECT_EQ("P2", cells.at("Part Number"));
    // P2 has neither a top cell nor properties, so nothing overwrites what P1 left in these two
    // columns.
    EXPECT_EQ("T1", cells.at("Top Cell"));
    EXPECT_EQ("1", cells.at("Value"));
    // "Symbol" is the exception: FillRow erases it from a reused row and writes it for every part.
    // P1's default symbol must not carry over either, or the place information of P2 would name a
    // symbol.
    EXPECT_EQ("", cells.at("Symbol"));
    EXPECT_FALSE(Place(cells).Has(PlaceInfo::PI_KEYWORD_SYMBOL));
    // The result tells whether another part follows, not whether the row was filled: the last part
    // gives false and is delivered all the same.
    EXPECT_FALSE(provider->GetNext(row));
    cells = ToCells(row);
    EXPECT_EQ("P3", cells.at("Part Number"));
    EXPECT_EQ("T3", cells.at("Top Cell"));
    const Cells last = cells;
    // A call past the last part gives false again and must leave the row as it was.
    EXPECT_FALSE(provider->GetNext(row));
    EXPECT_EQ(last, ToCells(row));
}

TEST_F(PartRowAssemblyTest, ObserverHearsOfEachNewColumnOnce) {
    LibPartData richer{};
    richer.topCell = "T";
    // Names that differ only in case share one column. It is announced once, and the later
    // property replaces the earlier, so "Value" ends as "2".
    richer.properties = std::vector<LibProperty>{{"Value", "1"}, {"value", "2"}};
    m_library.AddPartsPartition(kScheme, "A")
        .AddPart("A", "P1")
        .AddPart("A", "P2")
        .AddPart("A", "P3", richer);
    const auto provider = MakeProvider();
    RecordingObserver observer;
    ASSERT_TRUE(provider->GetFirst(observer, "A"));

    // Part Number, Label, Name, Type, Description, Timestamp, Symbol and Duplicated; the
    // place-information column is there from the start.
    SearchPlugin::CRow row;
    provider->GetNext(row);
    EXPECT_EQ(8, observer.added);
    EXPECT_EQ(9u, provider->Columns("A").size());
    provider->GetNext(row);
    EXPECT_EQ(8, observer.added);
    provider->GetNext(row);
    // P3 adds two columns, "Top Cell" and "Value", which makes 8 + 2 = 10 announced and, with the
    // place information, 11 in the set.
    EXPECT_EQ(10, observer.added);
    EXPECT_EQ("2", ToCells(row).at("Value"));

    const SearchPlugin::CColumnSet columns = provider->Columns("A");
    EXPECT_EQ(11u, columns.size());
    for (const auto& column : columns)
        EXPECT_EQ(column.first == PlaceInfo::PI_COLUMN_NAME ? 2 : 1, column.second) << column.first;

    // The columns outlast a search: a second search of the same data source finds them known and
    // announces none.
    RecordingObserver again;
    Search(*provider, "A", &again);
    EXPECT_EQ(0, again.added);
}

// ThrowingObserver throws at the `throwAt`th column added, once.
class ThrowingObserver : public SearchPlugin::IDataProviderObserver {
public:
    explicit ThrowingObserver(int throwAt) : m_throwAt(throwAt) {}
    void OnColumnAdded() override {
        // The count rises before the throw and is compared for equality, so later columns count
        // from 5 on and the repeated call is not stopped again.
        if (++m_added == m_throwAt) throw std::runtime_error("observer failed");
    }

private:
    int m_throwAt;
    int m_added = 0;
};

// FillRow collects the cells apart from the row, writes them into it after the last step and only
// then moves on to the next part. An exception in between therefore leaves the row empty and the
// search at the same part.
TEST_F(PartRowAssemblyTest, RowGivenUpByAnExceptionIsDeliveredWholeByTheNextCall) {
    LibPartData first{};
    first.label = "L1";
    first.topCell = "T1";
    first.properties = std::vector<LibProperty>{{"Value", "10k"}};
    m_library.AddPartsPartition(kScheme, "A").AddPart("A", "P1", first).AddPart("A", "P2");
    const auto provider = MakeProvider();
    // The fourth new column of the first row is "Part Type", after cells that view the part's texts.
    ThrowingObserver observer(4);
    ASSERT_TRUE(provider->GetFirst(observer, "A"));

    SearchPlugin::CRow row;
    EXPECT_THROW(provider->GetNext(row), std::runtime_error);
    EXPECT_TRUE(row.empty());
    // The repeated call drops the cells left by the failed one and runs all steps for P1 again;
    // true means that P2 is still to come.
    EXPECT_TRUE(provider->GetNext(row));
    const Cells cells = ToCells(row);
    EXPECT_EQ("P1", cells.at("Part Number"));
    EXPECT_EQ("L1", cells.at("Part Label"));
    EXPECT_EQ("T1", cells.at("Top Cell"));
    EXPECT_EQ("10k", cells.at("Value"));
    SearchPlugin::CRow second;
    // P1 counts as delivered only once, so the next part is P2, and false marks it as the last.
    EXPECT_FALSE(provider->GetNext(second));
    EXPECT_EQ("P2", ToCells(second).at("Part Number"));
}

}  // namespace
}  // namespace ffstest
