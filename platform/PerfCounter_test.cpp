#include <gtest/gtest.h>

#include <cstring>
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

// Scopes are recorded by the texts they were made with, not by where those texts lie: equal texts
// at two addresses are one entry, and a buffer that holds other texts later counts for those.
TEST(PerfCounterTest, RecordsByTextWhereverTheTextLies) {
    PerfCounter::Reset();
    char className[16] = "Copy";
    char operation[16] = "Op";
    { PerfCounter scope("Copy", "Op"); }
    { PerfCounter scope(className, operation); }
    std::strcpy(className, "Changed");
    { PerfCounter scope(className, operation); }
    std::strcpy(className, "Gone");  // the record keeps its own copy of the texts
    const auto entries = PerfCounter::Snapshot();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].className, "Changed");
    EXPECT_EQ(entries[0].count, 1u);
    EXPECT_EQ(entries[1].className, "Copy");
    EXPECT_EQ(entries[1].count, 2u);
    PerfCounter::Reset();
}

// Reset forgets every slot, also the one the last scope ended in.
TEST(PerfCounterTest, ScopesAfterResetStartAFreshRecord) {
    PerfCounter::Reset();
    { PerfCounter scope("Again", "Op"); }
    PerfCounter::Reset();
    { PerfCounter scope("Again", "Op"); }
    const auto entries = PerfCounter::Snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].count, 1u);
    PerfCounter::Reset();
}

}  // namespace
