/*
 * Checks PLUtils::IsPLItem against one shared table of names, first on a single thread and then
 * from eight threads at once, so a row added to the table is covered both ways.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "testsupport/RunTogether.h"
#include <ffsearch/rules/PLUtils.h>

namespace {

using FreeFormSearch::PLUtils;

struct PLCase {
    const char* name;
    bool isPLItem;
};

// "PL Design" carries the prefix but is not in the set, so matching by prefix alone would fail
// here.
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
    // Mismatches are counted atomically across the threads, and one check follows the join.
    std::atomic<int> wrong{0};
    ffstest::RunTogether(8, [&] {
        for (int round = 0; round < 50; ++round)
            for (const auto& c : kPLCases)
                if (PLUtils::IsPLItem(c.name) != c.isPLItem) ++wrong;
    });
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
