/*
 * Checks the text form of PlaceInfo in both directions: entries with awkward characters must come
 * back unchanged, the exact output is pinned, and malformed text must be refused without leaving
 * entries. A last test separates an empty value from a missing keyword.
 */
#include <gtest/gtest.h>

#include <string>

#include <ffsearch/host/PlaceInfo.h>

namespace {

using SearchPlugin::PlaceInfo;

TEST(PlaceInfoTest, RoundTripsAnyKeywordAndValue) {
    // The explicit length of 8 keeps the NUL byte and the text after it, which a plain literal
    // would cut off.
    const std::string hostile[] = {"",
                                   "plain",
                                   "a=b",
                                   "a;b",
                                   "back\\slash",
                                   "line\nbreak",
                                   "cr\rlf",
                                   std::string("nul\0byte", 8),
                                   "\"quoted\"",
                                   "=;\\\n",
                                   "trailing\\"};
    PlaceInfo original;
    // No text here holds "|", so the 11 by 11 pairs give 121 distinct keywords.
    for (const auto& keyword : hostile)
        for (const auto& value : hostile) original[keyword + "|" + value] = value + keyword;
    PlaceInfo parsed;
    ASSERT_TRUE(PlaceInfo::Parse(original.Serialize(), parsed));
    EXPECT_EQ(parsed.Entries(), original.Entries());
}

TEST(PlaceInfoTest, SerialisedFormIsDocumented) {
    PlaceInfo info;
    info[PlaceInfo::PI_KEYWORD_DSTYPE] = "Parts";
    info[PlaceInfo::PI_KEYWORD_DSNAME] = "Res;istors";
    EXPECT_EQ(info.Serialize(), "DSName=Res\\;istors;DSType=Parts;");
    EXPECT_EQ(PlaceInfo().Serialize(), "");
}

TEST(PlaceInfoTest, RejectsMalformedText) {
    // In order: no '=', no final ';', a second bare '=', a backslash at the end, an unknown
    // escape, and a bare ';' within the keyword.
    for (const std::string text : {"DSType", "DSType=Parts", "a=b=c;", "a=b\\", "a=b\\x;", "a;b=c;"}) {
        SCOPED_TRACE(text);
        PlaceInfo parsed;
        parsed["stale"] = "x";
        EXPECT_FALSE(PlaceInfo::Parse(text, parsed));
        EXPECT_TRUE(parsed.Entries().empty());
    }
}

TEST(PlaceInfoTest, GetAndHaveDistinguishEmptyFromMissing) {
    PlaceInfo info;
    info["Cell"] = "";
    EXPECT_TRUE(info.Has("Cell"));
    EXPECT_FALSE(info.Has("cell"));  // keywords compare exactly
    EXPECT_EQ(info.Get("Missing"), "");
}

}  // namespace
