/*
 * Checks that Save forwards its arguments and result untouched, and that copying keeps the
 * property map and both column sets. A recording saver stands in for the host.
 */
#include <gtest/gtest.h>

#include <ffsearch/config/IDataSourceConfiguration.h>
#include <ffsearch/config/IDataSourceConfigurationSaver.h>

namespace {

using FreeFormSearch::IDataSourceConfiguration;

// Saver stands for a host's saver, which the library does not have: it notes what it was given.
class Saver final : public FreeFormSearch::IDataSourceConfigurationSaver {
public:
    explicit Saver(bool result) : m_result(result) {}
    bool Write(const IDataSourceConfiguration& configuration, const std::string& type,
               const std::string& name) const override {
        // Only the address is kept, so it is valid just while the caller's configuration lives;
        // comparing it shows that Save passed the object itself, not a copy.
        written = &configuration;
        writtenType = type;
        writtenName = name;
        return m_result;
    }
    // Mutable because Write is const yet has to record its arguments.
    mutable const IDataSourceConfiguration* written = nullptr;
    mutable std::string writtenType;
    mutable std::string writtenName;

private:
    bool m_result;
};

TEST(IDataSourceConfigurationTest, SaveGivesWhatTheSaverGives) {
    // Both answers are tried, so a Save that returned a constant would fail one round.
    for (const bool result : {true, false}) {
        SCOPED_TRACE(result);
        IDataSourceConfiguration configuration;
        configuration["Part Number"].load = true;
        const Saver saver(result);
        EXPECT_EQ(configuration.Save(saver, "Parts", "Resistors"), result);
        EXPECT_EQ(saver.written, &configuration);
        EXPECT_EQ(saver.writtenType, "Parts");
        EXPECT_EQ(saver.writtenName, "Resistors");
        EXPECT_TRUE(configuration.at("Part Number").load);
    }
}

TEST(IDataSourceConfigurationTest, CopiesCarryTheWholeConfiguration) {
    IDataSourceConfiguration configuration;
    configuration["Part Number"].annotate = true;
    configuration.AddMultiValueColumn("Pins");
    configuration.SetSettingsColumns({"Column"});
    IDataSourceConfiguration assigned;
    assigned = configuration;
    // One element comes from copy construction, the other from the assigned object, so both ways
    // of copying face the same checks.
    for (const IDataSourceConfiguration& copy : {IDataSourceConfiguration(configuration), assigned}) {
        // The lower-case lookup also shows that the copy still ignores case.
        EXPECT_TRUE(copy.at("part number").annotate);
        EXPECT_EQ(copy.GetMultiValueColumns().count("pins"), 1u);
        EXPECT_EQ(copy.GetSettingsColumns().count("Column"), 1u);
    }
}

}  // namespace
