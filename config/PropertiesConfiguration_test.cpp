/*
 * Pins down how PropertiesConfiguration behaves as a map from column names to flag records that
 * also carries a set of multi-value columns and a set of settings columns. Each test fills a
 * configuration through operator[] and the two setters, then reads it back through the getters.
 * Between them the tests fix three rules: names match without regard to letter case but keep their
 * first spelling, the symbol column has a fallback, and the two sets travel with the map on copy
 * and move.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <ffsearch/config/PropertiesConfiguration.h>

namespace {

using FreeFormSearch::PropertiesConfiguration;
using FreeFormSearch::PropertyConfiguration;
using SearchPlugin::CNameSet;

// Builds a record with just the two flags these tests vary; the others keep their default of
// false.
PropertyConfiguration Flags(bool load, bool symbolColumn = false) {
    PropertyConfiguration record;
    record.load = load;
    record.symbolColumn = symbolColumn;
    return record;
}

TEST(PropertiesConfigurationTest, EmptyConfigurationAnswersNothingButTheDefaultSymbolColumn) {
    const PropertiesConfiguration configuration;
    EXPECT_TRUE(configuration.GetColumns().empty());
    // Requested names alone yield nothing: a load column must also be a key of the configuration.
    EXPECT_TRUE(configuration.GetLoadColumns({"Part Number", "Symbol"}).empty());
    EXPECT_TRUE(configuration.GetMultiValueColumns().empty());
    EXPECT_TRUE(configuration.GetSettingsColumns().empty());
    EXPECT_EQ(configuration.GetSymbolColumn(), "Symbol");

    const PropertyConfiguration record{};
    EXPECT_FALSE(record.annotate || record.load || record.preset || record.showName || record.showValue ||
                 record.reserved || record.symbolColumn || record.keyColumn);
}

TEST(PropertiesConfigurationTest, SymbolColumnIsTheFirstFlaggedKeyInCaseInsensitiveOrder) {
    // The answer follows key order, not entry order: "Symbol" is entered after "Symbol Name" but
    // sorts before it as its prefix, so it wins when both are flagged. With "b", "A" and "c" all
    // flagged the answer is "A". With no flag set the answer is "Symbol", although that is not
    // even a key.
    const struct {
        const char* label;
        std::vector<std::pair<std::string, bool>> entries;  // key, symbolColumn
        const char* expected;
    } cases[] = {
        {"both flagged", {{"Symbol Name", true}, {"Symbol", true}}, "Symbol"},
        {"only the longer", {{"Symbol Name", true}, {"Symbol", false}}, "Symbol Name"},
        {"order ignores case", {{"b", true}, {"A", true}, {"c", true}}, "A"},
        {"none flagged", {{"Part Number", false}}, "Symbol"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PropertiesConfiguration configuration;
        for (const auto& entry : c.entries) configuration[entry.first] = Flags(false, entry.second);
        EXPECT_EQ(configuration.GetSymbolColumn(), c.expected);
    }
}

TEST(PropertiesConfigurationTest, LoadColumnsAreLoadedKeysThatWereRequested) {
    PropertiesConfiguration configuration;
    configuration["Part Number"] = Flags(true);
    configuration["Value"] = Flags(true);
    configuration["Description"] = Flags(false);

    // Of the three requested names, "part number" meets a loaded key, "DESCRIPTION" meets a key
    // whose load flag is off, and "Cell" meets no key. "Value" is loaded but was not requested, so
    // one name remains.
    EXPECT_EQ(configuration.GetLoadColumns({"part number", "DESCRIPTION", "Cell"}),
              (CNameSet{"Part Number"}));
    EXPECT_EQ(*configuration.GetLoadColumns({"PART NUMBER"}).begin(), "Part Number");  // the key's spelling
    EXPECT_TRUE(configuration.GetLoadColumns({"Description"}).empty());
    EXPECT_TRUE(configuration.GetLoadColumns({}).empty());
    // GetColumns ignores the load flag, so "Description" is listed here although GetLoadColumns
    // leaves it out.
    EXPECT_EQ(configuration.GetColumns(), (CNameSet{"Description", "Part Number", "Value"}));
}

TEST(PropertiesConfigurationTest, KeysAndMultiValueColumnsKeepTheirFirstSpelling) {
    PropertiesConfiguration configuration;
    configuration["Part Number"] = Flags(false);
    // This finds the entry made one line above: the record is replaced, so load becomes true,
    // while the key keeps its old text and the size stays 1.
    configuration["PART NUMBER"] = Flags(true);
    ASSERT_EQ(configuration.size(), 1u);
    EXPECT_EQ(configuration.begin()->first, "Part Number");
    EXPECT_TRUE(configuration.begin()->second.load);

    configuration.AddMultiValueColumn("Pins");
    configuration.AddMultiValueColumn("PINS");
    // A multi-value column need not be a key of the configuration.
    configuration.AddMultiValueColumn("Not A Key");
    EXPECT_EQ(configuration.GetMultiValueColumns(), (CNameSet{"Not A Key", "Pins"}));
    // "Not A Key" sorts before "Pins", so the last element is the name added twice, and its text
    // shows that adding "PINS" did not replace the first spelling.
    EXPECT_EQ(*configuration.GetMultiValueColumns().rbegin(), "Pins");
}

TEST(PropertiesConfigurationTest, CopiesCarryAllThreePartsAndMovesEmptyTheSource) {
    PropertiesConfiguration original;
    original["Part Number"] = Flags(true);
    original.AddMultiValueColumn("Pins");
    original.SetSettingsColumns({"Settings Column"});

    const PropertiesConfiguration copy(original);
    PropertiesConfiguration assigned;
    assigned = original;
    // The cast gives both pointers one type, which the braced list needs for its element type to
    // be deduced. Looping over pointers also avoids making further copies of the objects under
    // test.
    for (const PropertiesConfiguration* c : {&copy, static_cast<const PropertiesConfiguration*>(&assigned)}) {
        EXPECT_EQ(c->GetColumns(), CNameSet{"Part Number"});
        EXPECT_EQ(c->GetMultiValueColumns(), CNameSet{"Pins"});
        EXPECT_EQ(c->GetSettingsColumns(), std::set<std::string>{"Settings Column"});
    }

    PropertiesConfiguration moved(std::move(original));
    PropertiesConfiguration moveAssigned;
    // The target starts with an entry of its own, so the check for exactly "Part Number" proves
    // that move assignment replaces the old content instead of merging into it.
    moveAssigned["Stale"] = Flags(false);
    moveAssigned = std::move(moved);
    EXPECT_EQ(moveAssigned.GetColumns(), CNameSet{"Part Number"});
    EXPECT_EQ(moveAssigned.GetMultiValueColumns(), CNameSet{"Pins"});
    EXPECT_EQ(moveAssigned.GetSettingsColumns(), std::set<std::string>{"Settings Column"});
    // Reading moved-from objects is deliberate. The original was emptied by move construction and
    // the second object by move assignment, so both operations are held to leaving all three parts
    // empty, which is more than the standard containers promise in general.
    for (const PropertiesConfiguration* source : {&original, &moved}) {
        EXPECT_TRUE(source->empty());
        EXPECT_TRUE(source->GetMultiValueColumns().empty());
        EXPECT_TRUE(source->GetSettingsColumns().empty());
    }
}

}  // namespace
