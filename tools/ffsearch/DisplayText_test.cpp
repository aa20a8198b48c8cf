#include "tools/ffsearch/DisplayText.h"

#include <gtest/gtest.h>

namespace ffsearch {
namespace {

TEST(DisplayTextTest, CutsToDisplayWidth) {
    const struct {
        std::string text;
        std::size_t width;
        std::string cut;
    } cases[] = {
        {"", 0, ""},
        {"resistor", 8, "resistor"},
        {"resistors", 8, "resis..."},
        {"10 kΩ ±1%", 9, "10 kΩ ±1%"},                        // fits by characters, not by bytes
        {"µµµµµµ", 5, "µµ..."},                               // never cuts inside a character
        {std::string("bad\xff\xfe") + "bytes", 6, "bad..."},  // an invalid byte counts as one
        {"abcdef", 3, "abc"},                                 // no room for the ellipsis
        {"抵抗器です", 8, "抵抗..."},                         // wide characters take two columns
        {"抵抗器です", 6, "抵..."},
        {"e\xCC\x81"
         "e\xCC\x81"
         "e\xCC\x81"
         "e\xCC\x81"
         "e",
         4, "e\xCC\x81..."},  // marks stay with their letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.width));
        EXPECT_EQ(CutToWidth(c.text, c.width), c.cut);
    }
    EXPECT_EQ(DisplayWidth("Analog:µA741.1"), 14u);
    EXPECT_EQ(DisplayWidth("抵抗器"), 6u);
    EXPECT_EQ(DisplayWidth("Re\xCC\x81sume\xCC\x81"), 6u);
}

TEST(DisplayTextTest, PrintableKeepsLinesWholeAndShowsControls) {
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Two\nLines\r\tend", "Two Lines  end"},
        {"bell\x07", "bell" + replacement},
        {"\x1b]0;title\x07", replacement + "]0;title" + replacement},  // ESC cannot start a sequence
        {"del\x7f", "del" + replacement},
        {"csi\xC2\x9B"
         "31m",
         "csi" + replacement + "31m"},  // C1 as UTF-8
        {"raw\x9b"
         "31m",
         "raw" + replacement + "31m"},         // C1 as a raw byte
        {"nbsp\xC2\xA0µ€", "nbsp\xC2\xA0µ€"},  // the first printable above C1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Printable(c.text), c.shown);
    }
}

}  // namespace
}  // namespace ffsearch
