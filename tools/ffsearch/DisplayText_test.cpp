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
        // Bidirectional controls: embeddings and overrides, isolates, marks; their neighbours stay.
        {"a\xE2\x80\xAA\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C"
         "b",
         "a" + replacement + replacement + replacement + replacement + replacement + replacement +
             replacement + "b"},
        {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B",
         "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B"},  // their neighbours in Unicode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Printable(c.text), c.shown);
    }
    // For CSV on a terminal, lines and tabs stay; a carriage return is shown.
    EXPECT_EQ(TerminalText("a\tb\nc\rd\x1b\xE2\x80\xAE"),
              "a\tb\nc" + replacement + "d" + replacement + replacement);
}

TEST(DisplayTextTest, TextThatIsNotUtf8IsReadAsWindows1252) {
    const struct {
        std::string text;
        bool utf8;
        std::string read;
    } cases[] = {
        {"plain ASCII", true, "plain ASCII"},
        {"\xC3\x9C"
         "bung \xE2\x82\xAC \xF0\x9F\x98\x80",
         true,
         "\xC3\x9C"
         "bung \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xDC"
         "bung f\xFCr \xB5"
         "A",
         false, "Übung für µA"},
        {"\x80 \x85 \x99 \x9F", false, "€ … ™ Ÿ"},
        {"\x81\x8D\x8F\x90\x9D", false, "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // unassigned: C1
        {"cut \xC3", false, "cut Ã"},
        {"overlong \xC0\xAF", false, "overlong À¯"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsUtf8(c.text), c.utf8);
        if (!c.utf8) {
            EXPECT_EQ(Windows1252ToUtf8(c.text), c.read);
        }
    }
}

}  // namespace
}  // namespace ffsearch
