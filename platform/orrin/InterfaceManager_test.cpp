/*
 * Checks the factory registry for its naming rules, its refusals, scoped registration and use from
 * several threads. The registry is one object for the whole process, so each test removes the
 * names it added before its local factories are destroyed. Otherwise a later test would find a
 * taken name or a dangling pointer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <ffsearch/host/orrin/InterfaceManager.h>

namespace {

using Orrin::IInterface;
using Orrin::InterfaceFactory;
using Orrin::InterfaceManager;

// The tests compare only the addresses of these factories, so creating nothing is enough.
class NullFactory final : public InterfaceFactory {
public:
    IInterface* CreateInterface() override { return nullptr; }
    void ReleaseInterface(IInterface*) override {}
};

TEST(InterfaceManagerTest, RegistersFindsAndRemovesByExactName) {
    InterfaceManager& manager = InterfaceManager::instance();
    EXPECT_EQ(&manager, &InterfaceManager::instance());
    NullFactory first, second;

    EXPECT_EQ(manager.getFactory("ITestFactory"), nullptr);
    ASSERT_TRUE(manager.registerFactory("ITestFactory", &first));
    EXPECT_EQ(manager.getFactory("ITestFactory"), &first);
    // Lookup compares letter case, unlike the property names of the library service.
    EXPECT_EQ(manager.getFactory("itestfactory"), nullptr);

    // A taken name keeps its factory.
    EXPECT_FALSE(manager.registerFactory("ITestFactory", &second));
    EXPECT_EQ(manager.getFactory("ITestFactory"), &first);

    EXPECT_TRUE(manager.removeFactory("ITestFactory"));
    // The first removal erased the entry, so the second finds nothing and says so.
    EXPECT_FALSE(manager.removeFactory("ITestFactory"));
    EXPECT_EQ(manager.getFactory("ITestFactory"), nullptr);
}

TEST(InterfaceManagerTest, RefusesEmptyNameAndNullFactory) {
    InterfaceManager& manager = InterfaceManager::instance();
    NullFactory factory;
    EXPECT_FALSE(manager.registerFactory("", &factory));
    // The refused call must not have left an entry behind.
    EXPECT_EQ(manager.getFactory(""), nullptr);
    EXPECT_FALSE(manager.registerFactory("INullFactory", nullptr));
    EXPECT_EQ(manager.getFactory("INullFactory"), nullptr);
}

TEST(InterfaceManagerTest, ScopedRegistrationRemovesOnlyWhatItRegistered) {
    // Both factories are declared outside the block, so they outlive the registrations that point
    // to them.
    NullFactory first, second;
    {
        Orrin::ScopedFactoryRegistration outer("IScoped", &first);
        ASSERT_TRUE(outer.Registered());
        {
            Orrin::ScopedFactoryRegistration inner("IScoped", &second);
            EXPECT_FALSE(inner.Registered());
        }
        // The failed registration must not have taken the name away from the first.
        EXPECT_EQ(InterfaceManager::instance().getFactory("IScoped"), &first);
    }
    EXPECT_EQ(InterfaceManager::instance().getFactory("IScoped"), nullptr);
}

TEST(InterfaceManagerConcurrencyTest, ThreadsRegisterLookUpAndRemoveTogether) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    // The vector gets its full size here and never grows, so the addresses registered by the
    // threads stay valid.
    std::vector<NullFactory> factories(kThreads);
    std::atomic<int> wrong{0};
    // Holds the threads back until all have been started, so that their rounds overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            InterfaceManager& manager = InterfaceManager::instance();
            const std::string own = "IConcurrent" + std::to_string(t);
            const std::string shared = "IConcurrentShared";
            for (int i = 0; i < kRounds; ++i) {
                // No other thread uses this name and each round removes it again, so registering
                // must succeed in all 500 rounds.
                if (!manager.registerFactory(own, &factories[t])) ++wrong;
                if (manager.getFactory(own) != &factories[t]) ++wrong;
                // Everyone competes for one name; whoever holds it sees its own factory.
                if (manager.registerFactory(shared, &factories[t])) {
                    // While this thread holds the name, emplace refuses all the others, so the
                    // lookup cannot give a different factory.
                    if (manager.getFactory(shared) != &factories[t]) ++wrong;
                    if (!manager.removeFactory(shared)) ++wrong;
                }
                if (!manager.removeFactory(own)) ++wrong;
            }
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Each winner removed the shared name in its own round, so none is left after the joins.
    EXPECT_EQ(InterfaceManager::instance().getFactory("IConcurrentShared"), nullptr);
}

}  // namespace
