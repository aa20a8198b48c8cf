#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ffsearch/providers/symbols/NameMemo.h>

namespace {

using FreeFormSearch::NameMemo;

TEST(NameMemoTest, FindsExactlyTheNamesAddedWhateverTheirLengthAndOrder) {
    // Names of every length up to 20 bytes, each next to names that differ from it only in the first,
    // a middle or the last byte, or in letter case.
    NameMemo<int> memo;
    std::vector<std::string> names;
    for (size_t size = 1; size <= 20; ++size) {
        const std::string name(size, 'n');
        names.push_back(name);
        memo.Add(name, static_cast<int>(names.size()));
    }
    for (size_t i = 0; i < names.size(); ++i) ASSERT_NE(memo.Find(names[i]), nullptr) << names[i];
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(*memo.Find(names[i]), static_cast<int>(i + 1));
    // A name that differs from the one the memo compares first (the one after the last found) is
    // not taken for it.
    for (size_t i = 0; i < names.size(); ++i) {
        std::string other = names[i];
        for (const size_t at : {size_t{0}, other.size() / 2, other.size() - 1}) {
            memo.Find(names[(i + names.size() - 1) % names.size()]);
            other[at] = 'N';
            EXPECT_EQ(memo.Find(other), nullptr) << other;
            other[at] = 'n';
        }
    }
    // Asked out of order.
    for (size_t i = names.size(); i-- > 0;) {
        ASSERT_NE(memo.Find(names[i]), nullptr);
        EXPECT_EQ(*memo.Find(names[i]), static_cast<int>(i + 1));
    }
    EXPECT_EQ(memo.Find(""), nullptr);
    memo.Clear();
    EXPECT_EQ(memo.Find(names[0]), nullptr);
}

}  // namespace
