#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <ffsearch/host/PerfCounter.h>

namespace {

using SearchPlugin::PerfCounter;

TEST(PerfCounterConcurrencyTest, CountsEveryScopeFromManyThreads) {
    PerfCounter::Reset();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) PerfCounter scope("Test", "Op");
        });
    for (auto& thread : threads) thread.join();
    { PerfCounter other("Test", "Other"); }
    const auto entries = PerfCounter::Snapshot();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].operation, "Op");
    EXPECT_EQ(entries[0].count, 800u);
    EXPECT_EQ(entries[1].count, 1u);
    PerfCounter::Reset();
    EXPECT_TRUE(PerfCounter::Snapshot().empty());
}

}  // namespace
