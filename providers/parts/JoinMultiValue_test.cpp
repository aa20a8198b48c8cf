/*
 * Checks JoinMultiValue by parsing its text back, and AppendTagged against the tagger whose output
 * it must equal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ffsearch/host/MultiValue.h>
#include <ffsearch/providers/parts/JoinMultiValue.h>

namespace FreeFormSearch {
namespace {

TEST(JoinMultiValueTest, EmptyRangeGivesEmptyText) {
    const std::vector<std::string> none;
    EXPECT_EQ("", JoinMultiValue(none.begin(), none.end()));
}

TEST(JoinMultiValueTest, ValuesRoundTripThroughTheParserInOrder) {
    // One empty text must come back as one entry, not as an empty list; the delimiter and
    // backslash inside values must survive escaping.
    const std::vector<std::vector<std::string>> cases = {
        {"A"}, {"B", "A"}, {""}, {"", ""}, {"a|b", "c\\d", "|"}, {"P1:res.1", "P2:Res.1"}};
    for (const auto& values : cases) {
        const std::string text = JoinMultiValue(values.begin(), values.end());
        SCOPED_TRACE(text);
        EXPECT_EQ(SearchPlugin::CDelimiters().Value(), text.front());
        EXPECT_EQ(values, SearchPlugin::CMultiValueParser::ToStringVector(text));
    }
}

TEST(JoinMultiValueTest, AppendTaggedWritesWhatTheTaggerGives) {
    // Covers both the shortcut for plain values and the path through the tagger.
    for (const std::string value : {"", "plain", "a|b", "back\\slash", "|", "\\", "end\\"}) {
        // Starting from a filled text shows that earlier content is kept.
        std::string text = "|x|";
        AppendTagged(text, value);
        EXPECT_EQ("|x|" + SearchPlugin::CMultiValueTagger::TagRightSide(value), text) << value;
    }
}

}  // namespace
}  // namespace FreeFormSearch
