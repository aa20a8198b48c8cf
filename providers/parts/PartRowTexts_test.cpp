#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ffsearch/providers/parts/PartRowTexts.h>

namespace FreeFormSearch {
namespace {

CStringArray Array(const std::vector<std::string>& items) {
    CStringArray array;
    for (const std::string& item : items) array.Add(CString(item));
    return array;
}

TEST(PartRowTextsTest, PinListPairsNumbersWithTypes) {
    // Three numbers with the single type IN need 3 * 3 - 1 = 8 characters of punctuation and 5 of
    // text, which is the length of 1(IN) 2() 3().
    const struct {
        std::vector<std::string> numbers, types;
        std::string expected;
    } cases[] = {
        {{"1", "2", "3"}, {"IN", "OUT", "BI"}, "1(IN) 2(OUT) 3(BI)"},
        {{}, {}, ""},
        {{"1"}, {""}, "1()"},
        {{"", "2"}, {"A", "B"}, "(A) 2(B)"},
        // Lists of unequal length: missing types are empty, surplus types are not shown.
        {{"1", "2", "3"}, {"IN"}, "1(IN) 2() 3()"},
        {{"1"}, {}, "1()"},
        {{"1"}, {"IN", "OUT"}, "1(IN)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, PinList(Array(c.numbers), Array(c.types)));
    }
}

}  // namespace
}  // namespace FreeFormSearch
