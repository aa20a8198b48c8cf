#include "tools/ffsearch/DisplayText.h"

#include <gtest/gtest.h>

namespace ffsearch {
namespace {

TEST(DisplayTextTest, CutsToCodePointsAndKeepsLinesWhole) {
    const struct {
        std::string text;
        std::size_t width;
        std::string cut;
    } cases[] = {
        {"", 0, ""},
        {"resistor", 8, "resistor"},
        {"resistors", 8, "resis..."},
        {"10 kΩ ±1%", 9, "10 kΩ ±1%"},                        // fits by code points, not by bytes
        {"µµµµµµ", 5, "µµ..."},                               // never cuts inside a character
        {std::string("bad\xff\xfe") + "bytes", 6, "bad..."},  // an invalid byte counts as one
        {"abcdef", 3, "abc"},                                 // no room for the ellipsis
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.width));
        EXPECT_EQ(CutToWidth(c.text, c.width), c.cut);
    }
    EXPECT_EQ(CodePoints("Analog:µA741.1"), 14u);
    EXPECT_EQ(Printable("Two\nLines\r\tend\x7f"), "Two Lines  end ");
}

}  // namespace
}  // namespace ffsearch
