/*
 * Checks the case-insensitive comparison and the sets and rows that are ordered by it. The
 * comparison is held against a plain byte-by-byte model on many generated texts, and the
 * containers are checked for what follows from it: names that differ in case are one key, and the
 * first spelling stays.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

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
    // The third letters decide, c before d; by raw bytes the capital A would have come first.
    EXPECT_TRUE(SCaseInsensitiveComparer()("abc", "ABD"));
    EXPECT_TRUE(SCaseInsensitiveComparer()("ab", "AB "));
    EXPECT_TRUE(EqualsNoCase("Symbol", "sYMBOL"));
    EXPECT_FALSE(EqualsNoCase("Symbol", "Symbols"));
}

// The order of one byte after the other, each ASCII capital lowered.
int ByteOrder(const std::string& left, const std::string& right) {
    // Taking the byte as unsigned makes 0x80 and above sort after ASCII, whether or not char is
    // signed.
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i)
        if (fold(left[i]) != fold(right[i])) return fold(left[i]) < fold(right[i]) ? -1 : 1;
    // With the common part equal, the shorter text comes first.
    return left.size() < right.size() ? -1 : (left.size() > right.size() ? 1 : 0);
}

// Texts of every length up to three words, differing first at every position, in letter case only,
// around the letters' edges ('@', '[', '`', '{') and with bytes from 0x80 up, which never fold.
TEST(CaseInsensitiveTest, CompareNoCaseAgreesWithTheOrderOfFoldedBytes) {
    // The bytes 0xc1 and 0xdb are 'A' and '[' with the top bit set, so they expose folding that
    // overlooks that bit.
    const std::string alphabet = "aAzZ@[`{09_\x80\xc1\xdb\xff";
    // The fixed seed repeats the same texts in each run, so a failure can be reproduced.
    std::mt19937 random(7);
    const auto pick = [&] { return alphabet[random() % alphabet.size()]; };
    for (int round = 0; round < 20000; ++round) {
        std::string left(random() % 25, ' ');
        for (char& c : left) c = pick();
        // The right text starts as the left with about half its small letters raised, which must
        // still compare equal. Two rounds in three then replace one byte, and one in five changes
        // the length. Round 15 skips the replacement but resizes, so there length alone can
        // decide.
        std::string right = left;
        for (char& c : right)
            if (c >= 'a' && c <= 'z' && random() % 2) c = static_cast<char>(c - ('a' - 'A'));
        if (round % 3 != 0 && !right.empty()) right[random() % right.size()] = pick();
        if (round % 5 == 0) right.resize(random() % 25, pick());
        const int expected = ByteOrder(left, right);
        // Compares with exactly -1, 0 or 1, so a result with merely the right sign would fail.
        ASSERT_EQ(CompareNoCase(left, right), expected) << '"' << left << "\" against \"" << right << '"';
        ASSERT_EQ(CompareNoCase(right, left), -expected);
        ASSERT_EQ(EqualsNoCase(left, right), expected == 0);
    }
}

TEST(CaseInsensitiveTest, ColumnLookupIgnoresKindAndCase) {
    CColumnSet columns;
    columns.insert({"PlaceInfo", 2});
    // The lookup asks with 1 and finds the column stored with 2, because the name alone is
    // compared.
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
    // A row is keyed by iterators into the column set and sorted by the names they point at, so
    // "A" comes first although "b" was inserted before it.
    EXPECT_EQ(row.begin()->first, a);
    // Finds the stored "b", so this overwrites its value and adds no third entry.
    row[columns.find({"B", 1})] = "3";
    EXPECT_EQ(row.size(), 2u);
    EXPECT_EQ(row[b], "3");
}

}  // namespace
