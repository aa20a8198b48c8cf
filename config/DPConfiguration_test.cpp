/*
 * Checks how a configuration creator is found from a provider pointer, and who holds it after
 * copies and moves. A stub provider, with and without the holder as a second base, shows that the
 * outcome depends on the object's type. Creators are compared by pointer, so a match means the
 * same object and not merely an equal one.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <utility>

#include "testsupport/TestSettings.h"
#include <ffsearch/config/DPConfiguration.h>
#include <ffsearch/config/DataSourceConfigurationCreator.h>
#include <ffsearch/host/IDataProviderBase.h>

namespace {

using FreeFormSearch::DPConfiguration;
using FreeFormSearch::IDataSourceConfigurationCreator;
using CreatorPtr = boost::shared_ptr<IDataSourceConfigurationCreator>;

// Provider has the shape of the library's providers: the host's base beside DPConfiguration.
class Provider : public SearchPlugin::IDataProviderBase {
public:
    // The lookup reads only the object's type and its creator, so these answers play no part in
    // the tests.
    bool initialize() override { return true; }
    bool Repair(const std::string&) override { return false; }
    bool IsValid() const override { return true; }
    const char* GetType() const override { return "Test"; }
    const SearchPlugin::CNameSet GetDSNames() const override { return {}; }
    SearchPlugin::CColumnSet Columns(const std::string&) const override { return {}; }
    bool GetFirst(SearchPlugin::IDataProviderObserver&, const std::string&) override { return false; }
    bool GetNext(SearchPlugin::CRow&) override { return false; }
    bool IsLive() override { return false; }
    std::string GetRepairDetails(const std::string&) const override { return {}; }
    std::int64_t GetLastModificationTime(const std::string&) const override { return 0; }
};

class ConfiguredProvider final : public Provider, public DPConfiguration {
public:
    // m_creator belongs to a base class, so it can't stand in this constructor's initializer list
    // and is set in the body.
    explicit ConfiguredProvider(CreatorPtr creator) { m_creator = std::move(creator); }
};

TEST(DPConfigurationTest, ExtractConfigCreatorFindsTheCreatorBesideTheProvider) {
    const ffstest::TestSettings settings;
    const CreatorPtr creator(new FreeFormSearch::SymbolsDataSourceConfigurationCreator(settings));

    EXPECT_EQ(DPConfiguration::ExtractConfigCreator(boost::make_shared<ConfiguredProvider>(creator)),
              creator);
    // The holder is present but empty: the cast succeeds and the null comes from m_creator itself.
    EXPECT_EQ(DPConfiguration::ExtractConfigCreator(boost::make_shared<ConfiguredProvider>(CreatorPtr())),
              CreatorPtr());
    // Here the cast fails instead, as this type has no DPConfiguration base.
    EXPECT_EQ(DPConfiguration::ExtractConfigCreator(boost::make_shared<Provider>()), CreatorPtr());
    EXPECT_EQ(DPConfiguration::ExtractConfigCreator(boost::shared_ptr<SearchPlugin::IDataProvider>()),
              CreatorPtr());
}

TEST(DPConfigurationTest, CopiesShareTheCreatorAndMovesTakeIt) {
    const ffstest::TestSettings settings;
    DPConfiguration original;
    EXPECT_EQ(original.GetConfigCreator(), CreatorPtr());
    original.m_creator.reset(new FreeFormSearch::DataSourceConfigurationCreator(settings));
    const CreatorPtr creator = original.GetConfigCreator();

    DPConfiguration copy(original);
    DPConfiguration assigned;
    assigned = original;
    EXPECT_EQ(copy.GetConfigCreator(), creator);
    EXPECT_EQ(assigned.GetConfigCreator(), creator);

    DPConfiguration moved(std::move(copy));
    EXPECT_EQ(moved.GetConfigCreator(), creator);
    EXPECT_EQ(copy.GetConfigCreator(), CreatorPtr());
    // Until here original, creator, moved and assigned share the object, a count of four. The
    // assignment releases the reference assigned had and takes over the one of moved, which leaves
    // three.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.GetConfigCreator(), creator);
    EXPECT_EQ(moved.GetConfigCreator(), CreatorPtr());
    EXPECT_EQ(creator.use_count(), 3);  // original, assigned and this test
}

}  // namespace
