/*
 * Checks which columns and flags the creators give when the configuration file has no entry for a
 * data source, and when it has one. The fixture supplies settings, a temporary directory and, on
 * request, a registered library property service. Tests set up the service, the offered property
 * names and the file before calling Create, then compare the result with column lists written out
 * here separately from the production tables.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "testsupport/TempDir.h"
#include "testsupport/TestSettings.h"
#include "testsupport/libdb/LibraryFixture.h"
#include <ffsearch/config/DataSourceConfigurationCreator.h>
#include <ffsearch/host/orrin/ICommonPropertyManager.h>
#include <ffsearch/host/orrin/InterfaceManager.h>
#include <ffsearch/host/orrin/LibraryPropertyService.h>

namespace {

using FreeFormSearch::DataSourceConfigurationCreator;
using FreeFormSearch::IDataSourceConfiguration;
using FreeFormSearch::PropertyConfiguration;
using SearchPlugin::CNameSet;
using ConfigurationPtr = boost::shared_ptr<IDataSourceConfiguration>;

// KeysWith gives the keys of `configuration` whose flag `flag` is set.
CNameSet KeysWith(const IDataSourceConfiguration& configuration, bool PropertyConfiguration::*flag) {
    // The flag is a pointer to member, so one loop serves whichever flag a test asks about.
    CNameSet keys;
    for (const auto& entry : configuration) {
        if (entry.second.*flag) keys.insert(entry.first);
    }
    return keys;
}

// These are the 22 names of the parts table, repeated by hand so that a row added, dropped or
// renamed there fails a test until this list is changed too.
const CNameSet kPartsColumns = {
    "Description",
    "Partition",
    "Part Label",
    "Part Name",
    "Part Number",
    "Part Type",
    "Reference Designator Prefix",
    "Symbol",
    "Symbol Name",
    "Value",
    "Cell",
    "Associated Models",
    "Associated ReuseBlocks",
    "Top Cell",
    "Bottom Cell",
    "Alternate Cells",
    "Height",
    "Underside Space",
    "Symbol Gates",
    "Part Gates",
    "Pins",
    "Timestamp",
};

const CNameSet kDesignColumns = {
    "Partition",
    "Part Number",
    "Symbol",
    "Color",
    "Component Type",
    "Diff Pair",
    "Direction",
    "Forward To PCB",
    "ID",
    "Line Style",
    "Line Width",
    "Name",
    "Name Inverted",
    "Object Type",
    "Reuse Circut",
    "Symbol Name",
    "Parent Symbol Name",
    "Parent Ref Designator",
    "DSI_INDEX",
    "Path",
    "COMP",
    "RF_REGION",
};

// Each test gets a fresh fixture, so settings and registration do not carry over from one to the
// next. Without a call to RegisterLibraryService no property service is registered by the fixture.
class DefaultConfigurationsTest : public ::testing::Test {
protected:
    // RegisterLibraryService registers the property service of a central library whose property
    // rules come from `fixture`; it stays registered until the test ends.
    void RegisterLibraryService(const ffstest::LibraryFixture& fixture) {
        m_service = std::make_unique<Orrin::LibraryPropertyService>(fixture.Write(m_dir.Path()));
        // The registration gets a raw pointer, so m_service keeps ownership and has to exist
        // before this line.
        m_registration = std::make_unique<Orrin::ScopedFactoryRegistration>(
            ICommonPropertyManager::InterfaceName, m_service.get());
        // A fatal assertion leaves only this helper; the calling test would still run on, with the
        // failure recorded.
        ASSERT_TRUE(m_registration->Registered());
    }

    // The creator is a temporary that is gone when this returns; the configuration lives on
    // through its shared pointer.
    ConfigurationPtr CreateParts(const std::string& type = "Parts",
                                 const std::string& name = "Resistors") const {
        return FreeFormSearch::PartsDataSourceConfigurationCreator(m_settings).Create(type, name);
    }

    // Declared first and so destroyed last, which keeps the directory in place until the service
    // built from a path in it is gone.
    ffstest::TempDir m_dir;
    ffstest::TestSettings m_settings;
    std::unique_ptr<Orrin::LibraryPropertyService> m_service;
    std::unique_ptr<Orrin::ScopedFactoryRegistration> m_registration;  // removed before the service goes
};

// Runs the three table-backed creators and the base creator through the same checks, so a flag set
// on the wrong row or in the wrong table shows up under the name of its kind.
TEST_F(DefaultConfigurationsTest, EachKindHasItsTableWithoutAConfigurationFile) {
    using Make = std::function<ConfigurationPtr(const ffstest::TestSettings&)>;
    const struct {
        const char* kind;
        Make make;
        CNameSet columns;
        CNameSet load;
        CNameSet annotate;
        CNameSet preset;
        std::string symbolColumn;
    } cases[] = {
        {"parts",
         [](const ffstest::TestSettings& s) {
             return FreeFormSearch::PartsDataSourceConfigurationCreator(s).Create("Parts", "Resistors");
         },
         kPartsColumns,
         {"Part Label", "Part Name", "Part Number", "Symbol", "Value"},
         {"Part Label", "Part Name", "Part Number", "Symbol Name", "Value"},
         {},
         "Symbol"},
        {"design",
         [](const ffstest::TestSettings& s) {
             return FreeFormSearch::DesignDataSourceConfigurationCreator(s).Create("Design", "Board");
         },
         kDesignColumns,
         {"Part Number", "Symbol"},
         {"Part Number", "Symbol"},
         {"Part Number", "Symbol"},
         "Symbol Name"},
        {"symbols",
         [](const ffstest::TestSettings& s) {
             return FreeFormSearch::SymbolsDataSourceConfigurationCreator(s).Create("Symbols", "Lib");
         },
         {"Partition", "Symbol"},
         {"Symbol"},
         {},
         {},
         "Symbol"},
        {"plain",
         [](const ffstest::TestSettings& s) {
             // The base creator has no table, so its map is empty and the expected "Symbol" below
             // comes from the fallback in GetSymbolColumn.
             return DataSourceConfigurationCreator(s).Create("Parts", "Resistors");
         },
         {},
         {},
         {},
         {},
         "Symbol"},
    };
    // Library properties are offered, but without a property service none is transferred.
    m_settings.propertyNames = {"Manufacturer", "Cost"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const ConfigurationPtr configuration = c.make(m_settings);
        // This one must be fatal, since the checks below dereference the pointer.
        ASSERT_NE(configuration, nullptr);
        EXPECT_EQ(configuration->GetColumns(), c.columns);
        EXPECT_EQ(configuration->GetColumns().size(), c.columns.size());
        // Requesting all expected columns makes the filter drop nothing, so the result is the full
        // set of keys with the load flag.
        EXPECT_EQ(configuration->GetLoadColumns(c.columns), c.load);
        EXPECT_EQ(KeysWith(*configuration, &PropertyConfiguration::annotate), c.annotate);
        EXPECT_EQ(KeysWith(*configuration, &PropertyConfiguration::preset), c.preset);
        EXPECT_EQ(configuration->GetSymbolColumn(), c.symbolColumn);
        // GetSymbolColumn answers "Symbol" both for a flagged "Symbol" and for no flag at all.
        // Counting the flagged keys tells these apart: one for each table, none for the plain
        // creator.
        EXPECT_EQ(KeysWith(*configuration, &PropertyConfiguration::symbolColumn).size(),
                  c.columns.empty() ? 0u : 1u);
        // The tables have no field for these four flags, so they must keep their unset state in
        // every entry.
        for (bool PropertyConfiguration::*unset :
             {&PropertyConfiguration::showName, &PropertyConfiguration::showValue,
              &PropertyConfiguration::reserved, &PropertyConfiguration::keyColumn}) {
            EXPECT_TRUE(KeysWith(*configuration, unset).empty());
        }
        EXPECT_TRUE(configuration->GetSettingsColumns().empty());
    }
}

// Follows five offered names through MakeUpColumns, where just one passes both the "already
// configured" test and the "transferred" test.
TEST_F(DefaultConfigurationsTest, PartsDefaultsGainTheTransferredLibraryPropertiesAnnotated) {
    ffstest::LibraryFixture library;
    library.AddScheme("Main", true)
        .AddPropertyRule("Manufacturer", 0, false, true)
        .AddPropertyRule("Internal", 0, false, false)
        .AddPropertyRule("Part Number", 0, false, true)
        .AddPropertyRule("Description", 0, false, true);
    RegisterLibraryService(library);
    // "Manufacturer" is new and transferred, so it is added. "Internal" has a rule whose last
    // argument is false, and "Unknown" has no rule, so both are dropped. The other two match
    // default keys when case is ignored and are skipped. The result is 22 + 1 = 23 columns.
    m_settings.propertyNames = {"Manufacturer", "Internal", "part number", "DESCRIPTION", "Unknown"};

    const ConfigurationPtr configuration = CreateParts();
    CNameSet expected = kPartsColumns;
    expected.insert("Manufacturer");
    EXPECT_EQ(configuration->GetColumns(), expected);
    const PropertyConfiguration& made = configuration->at("Manufacturer");
    EXPECT_TRUE(made.annotate);
    EXPECT_FALSE(made.load || made.preset || made.showName || made.showValue || made.symbolColumn ||
                 made.keyColumn);
    // Defaults named again by the library, in any letter case, stay as they are.
    const auto partNumber = configuration->find("PART NUMBER");
    EXPECT_EQ(partNumber->first, "Part Number");
    EXPECT_TRUE(partNumber->second.annotate && partNumber->second.load);
    // The library rule would transfer "Description", so an overwritten entry would have annotate
    // set; false proves the default row was left alone.
    EXPECT_FALSE(configuration->at("Description").annotate);
}

// The service is registered and offers "Manufacturer", so its absence from the first result can
// only come from the file entry taking over.
TEST_F(DefaultConfigurationsTest, OneConfiguredPropertySuppressesEveryDefaultAndMadeUpColumn) {
    ffstest::LibraryFixture library;
    library.AddScheme("Main", true).AddPropertyRule("Manufacturer", 0, false, true);
    RegisterLibraryService(library);
    m_settings.propertyNames = {"Manufacturer"};
    // The entry's name joins type and name with a colon, matching what CreateParts passes by
    // default: "Parts" and "Resistors".
    m_settings.configurationFile = m_dir.Write("config.xml",
                                               "<dbc><extendedconfig><Datasources><Datasource "
                                               "name=\"Parts:Resistors\"><p name=\"Value\" load=\"1\"/>"
                                               "</Datasource></Datasources></extendedconfig></dbc>");

    EXPECT_EQ(CreateParts()->GetColumns(), CNameSet{"Value"});
    // Another data source of the file finds no entry: defaults and the made-up column.
    const ConfigurationPtr other = CreateParts("Parts", "Capacitors");
    // With 22 default columns and the made-up "Manufacturer", 23 entries are expected.
    EXPECT_EQ(other->size(), kPartsColumns.size() + 1);
    EXPECT_EQ(other->count("Manufacturer"), 1u);
}

}  // namespace
