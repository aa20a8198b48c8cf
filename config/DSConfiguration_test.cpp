/*
 * Checks how a data source object makes, completes, shares and exposes its configuration. Most
 * tests write a small XML file through the fixture, build a ConfiguredSource whose creator reads
 * that file, and compare the columns and flags that GetConfiguration returns. Tests about default
 * flags pass an empty creator instead, so that everything in the result comes from the reported
 * property names. The creator keeps a pointer to the fixture's settings, which is why a file
 * rewritten in the middle of a test is seen by the next InitConfiguration.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <utility>

#include "testsupport/TempDir.h"
#include "testsupport/TestSettings.h"
#include <ffsearch/config/DSConfiguration.h>
#include <ffsearch/config/DataSourceConfigurationCreator.h>

namespace {

using FreeFormSearch::DSConfiguration;
using FreeFormSearch::IDataSourceConfiguration;
using FreeFormSearch::IDataSourceConfigurationCreator;
using FreeFormSearch::PropertyConfiguration;
using CreatorPtr = boost::shared_ptr<IDataSourceConfigurationCreator>;
using SearchPlugin::CNameSet;

// Source describes a host data source: its type name (may be null), name and property names.
class Source : public SearchPlugin::IDataSource {
public:
    Source(const char* type, std::string name, CNameSet properties)
        : m_type(type), m_name(std::move(name)), m_properties(std::move(properties)) {}
    const char* GetTypeName() const override { return m_type; }
    const std::string& GetName() const override { return m_name; }
    // The argument is ignored, so the tests do not depend on which value PopulateProperties
    // passes.
    CNameSet GetPropertyNames(bool) const override { return m_properties; }

private:
    const char* m_type;
    std::string m_name;
    CNameSet m_properties;
};

// ConfiguredSource is a host data source object built on DSConfiguration, as the host builds them.
class ConfiguredSource : public Source, public DSConfiguration {
public:
    // Source is the first base and so is fully built before `this` is handed to DSConfiguration as
    // the data source. The name and properties are moved on only once, into Source.
    ConfiguredSource(const char* type, std::string name, CNameSet properties, CreatorPtr creator)
        : Source(type, std::move(name), std::move(properties)), DSConfiguration(this, std::move(creator)) {}
};

// Looks at preset and reserved too, which no attribute in the file can set.
bool AllFalse(const PropertyConfiguration& c) {
    return !(c.annotate || c.load || c.preset || c.showName || c.showValue || c.reserved || c.symbolColumn ||
             c.keyColumn);
}

class DSConfigurationTest : public ::testing::Test {
protected:
    // WriteConfiguration makes `properties` (XML property elements) the "*" entry of the settings'
    // configuration file.
    void WriteConfiguration(const std::string& properties) {
        // Each call uses the same file name, so a second call changes what an existing creator
        // reads next.
        m_settings.configurationFile =
            m_dir.Write("config.xml", "<dbc><extendedconfig><Datasources><Datasource name=\"*\">" +
                                          properties + "</Datasource></Datasources></extendedconfig></dbc>");
    }

    CreatorPtr FileCreator() const {
        return CreatorPtr(new FreeFormSearch::DataSourceConfigurationCreator(m_settings));
    }

    ffstest::TempDir m_dir;
    ffstest::TestSettings m_settings;
};

TEST_F(DSConfigurationTest, ConfigurationIsMadeOnceUntilInitConfigurationMakesItAgain) {
    WriteConfiguration("<p name=\"Part Number\" load=\"1\"/>");
    // The source reports no properties, so the columns compared below come from the file alone.
    ConfiguredSource source("Parts", "Resistors", {}, FileCreator());
    const auto first = source.GetConfiguration();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(source.GetConfiguration(), first);

    // A changed file is read again; whoever holds the earlier configuration keeps it unchanged.
    WriteConfiguration("<p name=\"Value\" annotate=\"1\"/>");
    // Without this call the changed file would go unnoticed, because GetConfiguration returns the
    // held configuration without looking at the file.
    source.InitConfiguration();
    const auto second = source.GetConfiguration();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetColumns(), CNameSet{"Value"});
    EXPECT_EQ(first->GetColumns(), CNameSet{"Part Number"});
}

TEST_F(DSConfigurationTest, PopulatePropertiesAddsOnlyTheMissingNames) {
    WriteConfiguration("<p name=\"Part Number\" load=\"1\" showName=\"1\"/>");
    // "PART NUMBER" differs from the configured "Part Number" only in case. The map treats both as
    // one key, so the result has three columns rather than four, and the insert leaves the file's
    // record alone.
    ConfiguredSource source("Parts", "Resistors", {"PART NUMBER", "Value", "Cell"}, FileCreator());
    const auto configuration = source.GetConfiguration();
    EXPECT_EQ(configuration->GetColumns(), (CNameSet{"Cell", "Part Number", "Value"}));
    const auto configured = configuration->find("Part Number");
    ASSERT_NE(configured, configuration->end());
    EXPECT_EQ(configured->first, "Part Number");  // the creator's spelling
    EXPECT_TRUE(configured->second.load && configured->second.showName);
    EXPECT_TRUE(AllFalse(configuration->at("Value")));
    EXPECT_TRUE(AllFalse(configuration->at("Cell")));
}

TEST_F(DSConfigurationTest, UnconfiguredPropertiesArePresetOnlyForSymbolTypes) {
    // The near misses show that the comparison is exact: lower case, a longer name and a trailing
    // space all give no preset. A null type name becomes the empty text and matches neither type.
    const struct {
        const char* type;
        bool preset;
    } cases[] = {
        {"Symbols", true},   {"PL Symbols", true}, {"symbols", false}, {"Local Symbols", false},
        {"Symbols ", false}, {"Parts", false},     {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "no type name");
        // Without a creator the configuration holds exactly the reported names.
        ConfiguredSource source(c.type, "Lib", {"Symbol", "Pins"}, CreatorPtr());
        const auto configuration = source.GetConfiguration();
        ASSERT_NE(configuration, nullptr);
        ASSERT_EQ(configuration->GetColumns(), (CNameSet{"Pins", "Symbol"}));
        for (const auto& entry : *configuration) {
            // A copy, so that preset can be cleared after its own check and the remaining flags
            // tested together without changing the configuration.
            PropertyConfiguration actual = entry.second;
            EXPECT_EQ(actual.preset, c.preset) << entry.first;
            actual.preset = false;
            EXPECT_TRUE(AllFalse(actual)) << entry.first;
        }
    }
}

TEST_F(DSConfigurationTest, DefaultPropertyConfigurationIsAnExtensionPoint) {
    class ShownSource final : public ConfiguredSource {
    public:
        using ConfiguredSource::ConfiguredSource;

    protected:
        PropertyConfiguration GetDefaultPropertyConfiguration(const std::string& type) const override {
            // Starts from the base flags, which is how preset stays true for "PL Symbols" while
            // showName is added.
            PropertyConfiguration configuration = ConfiguredSource::GetDefaultPropertyConfiguration(type);
            configuration.showName = true;
            return configuration;
        }
    };
    ShownSource source("PL Symbols", "Lib", {"Symbol"}, CreatorPtr());
    // The reference outlives the temporary pointer returned here only because the source still
    // holds the same configuration. Calling InitConfiguration before the checks could leave it
    // dangling.
    const PropertyConfiguration& symbol = source.GetConfiguration()->at("Symbol");
    EXPECT_TRUE(symbol.showName);
    EXPECT_TRUE(symbol.preset);
}

TEST_F(DSConfigurationTest, CopiesShareCreatorAndConfiguration) {
    WriteConfiguration("<p name=\"Part Number\" load=\"1\"/>");
    ConfiguredSource source("Parts", "Resistors", {}, FileCreator());
    // Copies just the DSConfiguration part while its configuration is still empty. The copy's data
    // source pointer still refers to `source`, which must therefore live as long as the copy is
    // used.
    DSConfiguration unconfigured(source);
    const auto configuration = source.GetConfiguration();
    DSConfiguration configured(source);
    EXPECT_EQ(configured.GetConfiguration(), configuration);
    // The copy made before shares the creator but makes a configuration of its own.
    const auto own = unconfigured.GetConfiguration();
    // Equal content but a different object: creation in one object is not passed on to copies
    // taken earlier.
    EXPECT_NE(own, configuration);
    EXPECT_EQ(own->GetColumns(), CNameSet{"Part Number"});
}

TEST_F(DSConfigurationTest, ExtractConfigurationNeedsTheDSConfigurationPart) {
    WriteConfiguration("<p name=\"Part Number\" load=\"1\"/>");
    const auto configured =
        boost::make_shared<ConfiguredSource>("Parts", "Resistors", CNameSet{}, FileCreator());
    const auto extracted = DSConfiguration::ExtractConfiguration(configured);
    ASSERT_NE(extracted, nullptr);
    // Extraction goes through GetConfiguration, so it both creates the configuration on demand and
    // leaves it held by the source. Asking the source directly then gives the same pointer.
    EXPECT_EQ(extracted, configured->GetConfiguration());

    // A plain Source is a valid data source, but the cast to DSConfiguration fails and yields the
    // empty pointer.
    EXPECT_EQ(
        DSConfiguration::ExtractConfiguration(boost::make_shared<Source>("Parts", "Resistors", CNameSet{})),
        nullptr);
    EXPECT_EQ(DSConfiguration::ExtractConfiguration(boost::shared_ptr<SearchPlugin::IDataSource>()), nullptr);
}

TEST_F(DSConfigurationTest, WithoutADataSourceTheCreatorIsAskedForNothingInParticular) {
    // Type and name both reach the creator as empty text, and PopulateProperties returns early
    // without a source. The two columns are thus the creator's own defaults.
    DSConfiguration configuration(
        nullptr, CreatorPtr(new FreeFormSearch::SymbolsDataSourceConfigurationCreator(m_settings)));
    const auto made = configuration.GetConfiguration();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetColumns(), (CNameSet{"Partition", "Symbol"}));
}

}  // namespace
