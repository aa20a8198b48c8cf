#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "testsupport/RunTogether.h"
#include <ffsearch/rules/DSCategory.h>

namespace {

using FreeFormSearch::DSCategory;

// The categories are numbers that the host relies on, so the cases state them as numbers.
struct CategoryCase {
    const char* name;
    int category;
};

// Every name of the table, a "PL" name beside its plain one, and near misses that must not match.
const CategoryCase kCategoryCases[] = {
    {"Parts", 0},
    {"PL Parts", 0},
    {"Symbols", 1},
    {"PL Symbols", 1},
    {"Local Symbols", 2},
    {"Parametric Data", 3},
    {"PL Parametric Data", 3},
    {"Design", 4},
    {"Managed Blocks", 5},
    {"Reuse Blocks", 6},
    {"Corva Library Parametric Data", 7},
    {"Supply Chain", 8},
    {"Part Suppliers", 9},
    {"parts", 10},
    {"PARTS", 10},
    {" Parts", 10},
    {"Parts ", 10},
    {"PL Design", 10},
    {"pl symbols", 10},
    {"", 10},
};

TEST(DSCategoryTest, ClassifiesTypeNamesExactly) {
    for (const auto& c : kCategoryCases) {
        SCOPED_TRACE(std::string("name \"") + c.name + "\"");
        EXPECT_EQ(static_cast<int>(DSCategory::GetDSCategory(c.name)), c.category);
    }
    // A name with an embedded NUL is not the name before it.
    EXPECT_EQ(DSCategory::GetDSCategory(std::string("Parts\0x", 7)), DSCategory::eNoCategory);
}

// Run as its own process (as CTest does), this makes the very first lookups of the process
// together, so the threads race on filling the table.
TEST(DSCategoryConcurrencyTest, ThreadsMakingTheFirstLookupTogetherAllGetTheTable) {
    std::atomic<int> wrong{0};
    ffstest::RunTogether(8, [&] {
        for (int round = 0; round < 50; ++round)
            for (const auto& c : kCategoryCases)
                if (DSCategory::GetDSCategory(c.name) != c.category) ++wrong;
    });
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
