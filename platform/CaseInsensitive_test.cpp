#include <gtest/gtest.h>

#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/ColumnSet.h>

namespace {

using namespace SearchPlugin;

TEST(CaseInsensitiveTest, NameSetKeepsFirstSpelling) {
    CNameSet names;
    names.insert("Part Number");
    EXPECT_FALSE(names.insert("PART NUMBER").second);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(*names.begin(), "Part Number");
    EXPECT_TRUE(SCaseInsensitiveComparer()("abc", "ABD"));
    EXPECT_TRUE(SCaseInsensitiveComparer()("ab", "AB "));
    EXPECT_TRUE(EqualsNoCase("Symbol", "sYMBOL"));
    EXPECT_FALSE(EqualsNoCase("Symbol", "Symbols"));
}

TEST(CaseInsensitiveTest, ColumnLookupIgnoresKindAndCase) {
    CColumnSet columns;
    columns.insert({"PlaceInfo", 2});
    const auto found = columns.find({"placeinfo", 1});
    ASSERT_NE(found, columns.end());
    EXPECT_EQ(found->second, 2);
    EXPECT_FALSE(columns.insert({"PLACEINFO", 1}).second);
}

TEST(CaseInsensitiveTest, RowsOrderByColumnName) {
    CColumnSet columns;
    const auto b = columns.insert({"b", 1}).first;
    const auto a = columns.insert({"A", 1}).first;
    CRow row;
    row[b] = "2";
    row[a] = "1";
    EXPECT_EQ(row.begin()->first, a);
    row[columns.find({"B", 1})] = "3";
    EXPECT_EQ(row.size(), 2u);
    EXPECT_EQ(row[b], "3");
}

}  // namespace
