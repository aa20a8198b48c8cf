/*
 * Checks that lists of strings survive being written as delimited text and parsed back. Join
 * builds the text with the tagger, and the parser must return the same list, including empty
 * values and values that hold the delimiter or the escape character.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ffsearch/host/MultiValue.h>

namespace {

using SearchPlugin::CDelimiters;
using SearchPlugin::CMultiValueParser;
using SearchPlugin::CMultiValueTagger;

std::string Join(const std::vector<std::string>& values) {
    if (values.empty()) return "";
    // The opening delimiter sets a list apart from plain text: {""} becomes "||", while an empty
    // list stays "".
    std::string text(1, CDelimiters().Value());
    for (const auto& value : values) text += CMultiValueTagger::TagRightSide(value);
    return text;
}

TEST(MultiValueTest, ListsRoundTrip) {
    const std::vector<std::vector<std::string>> lists = {
        {}, {""}, {"A"}, {"A", "B"}, {"", ""}, {"with|delimiter", "with\\escape", "\\|"}, {"end\\"}, {"|"}};
    for (const auto& list : lists) {
        SCOPED_TRACE(Join(list));
        EXPECT_EQ(CMultiValueParser::ToStringVector(Join(list)), list);
    }
}

TEST(MultiValueTest, FormIsDocumented) {
    EXPECT_EQ(Join({"A", "B|C"}), "|A|B\\|C|");
    EXPECT_EQ(CMultiValueTagger::Tag("P:sym"), "|P:sym|");
    EXPECT_EQ(CMultiValueParser::ToStringVector(CMultiValueTagger::Tag("a|b")),
              std::vector<std::string>{"a|b"});
}

TEST(MultiValueTest, PlainAndUnterminatedText) {
    EXPECT_EQ(CMultiValueParser::ToStringVector("plain text"), std::vector<std::string>{"plain text"});
    EXPECT_EQ(CMultiValueParser::ToStringVector("|A|B"), (std::vector<std::string>{"A", "B"}));
    // A lone delimiter opens a list that no value follows, so the result is empty.
    EXPECT_TRUE(CMultiValueParser::ToStringVector("|").empty());
    EXPECT_TRUE(CMultiValueParser::ToStringVector("").empty());
}

}  // namespace
