#include "rules/PLUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using FreeFormSearch::PLUtils;

struct PLCase {
    const char* name;
    bool isPLItem;
};

const PLCase kPLCases[] = {
    {"PL Parametric Data", true}, {"PL Symbols", true}, {"PL Parts", true},  {"Parts", false},
    {"Symbols", false},           {"pl parts", false},  {"PL PARTS", false}, {"PL Design", false},
    {"PL Parts ", false},         {"", false},
};

TEST(PLUtilsTest, RecognisesExactlyTheThreePLTypes) {
    for (const auto& c : kPLCases) {
        SCOPED_TRACE(std::string("name \"") + c.name + "\"");
        EXPECT_EQ(PLUtils::IsPLItem(c.name), c.isPLItem);
    }
}

// Run as its own process (as CTest does), this makes the very first lookups of the process together.
TEST(PLUtilsConcurrencyTest, ThreadsMakingTheFirstLookupTogetherAllGetTheTable) {
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < 50; ++round)
                for (const auto& c : kPLCases)
                    if (PLUtils::IsPLItem(c.name) != c.isPLItem) ++wrong;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
