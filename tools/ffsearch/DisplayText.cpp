/*
 * Filters, measures, cuts and converts text for output on a terminal. The walks in Filtered,
 * DisplayWidth and CutToWidth step through the bytes by the length that Utf8Length gives and take
 * its 0 as one invalid byte, while IsUtf8 stops there with false. AsUtf8 uses that answer to
 * choose between the text as it is and Windows1252ToUtf8. DisplayWidth and CutToWidth do not
 * filter what they are given; that is left to Printable and TerminalText. No state is kept between
 * calls.
 */
#include "tools/ffsearch/DisplayText.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>

namespace ffsearch {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// CodePointAt decodes the valid sequence of `length` bytes at text[at].
utf8proc_int32_t CodePointAt(const std::string& text, std::size_t at, std::size_t length) {
    utf8proc_int32_t code = -1;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + at,
                     static_cast<utf8proc_ssize_t>(length), &code);
    return code;
}

// Width of one code point of printable text; utf8proc gives 0 to marks and 2 to wide characters.
std::size_t CharWidth(utf8proc_int32_t code) {
    const int width = utf8proc_charwidth(code);
    // A negative width must not reach the cast, which would turn it into a huge std::size_t.
    return width < 0 ? 1 : static_cast<std::size_t>(width);
}

}  // namespace

// The lead byte fixes the length, the least code point that length may carry and the first payload
// bits; each further byte adds six bits. E2 82 AC gives 0x2, 0x82, then 0x20AC, the euro sign.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned int min;
    unsigned int code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to text[at + length - 1].
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // The lead byte alone cannot rule these out: E0 80 AF decodes to 0x2F, below the 0x800 that
    // three bytes need, ED A0 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

namespace {

// Filtered gives `text` with every character that could steer a terminal or reorder its line as
// U+FFFD; the blanks become a space, or stay (tab and line feed) when `keepLines`.
std::string Filtered(std::string_view text, bool keepLines) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) {
            shown += kReplacement;
            // Only one byte is skipped, so a valid character right after a stray lead byte is
            // kept.
            ++at;
            continue;
        }
        // Tab and the line breaks lie below 0x20, so they have to be handled before the control
        // test below. That test may read text[at + 1] after C2, because a nonzero length has shown
        // that the second byte exists.
        if (keepLines && (c == '\t' || c == '\n')) {
            shown += static_cast<char>(c);
        } else if (!keepLines && (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
            shown += ' ';
        } else if (c < 0x20 || c == 0x7F || (c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) ||
                   BidiControlLength(text, at) != 0) {
            // C0 and DEL, C1 (U+0080 to U+009F, encoded as C2 80 to C2 9F), or a bidirectional control.
            shown += kReplacement;
        } else {
            shown.append(text, at, length);
        }
        at += length;
    }
    return shown;
}

// The characters of Windows-1252's bytes 0x80 to 0x9F; the other bytes are the code points of their value.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::size_t BidiControlLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        // Reading past the end gives 0, which matches none of the bytes below, so a cut sequence
        // yields 0.
        return at + i < text.size() ? static_cast<unsigned int>(static_cast<unsigned char>(text[at + i]))
                                    : 0u;
    };
    if (byte(0) == 0xD8 && byte(1) == 0x9C) return 2;  // U+061C
    if (byte(0) != 0xE2) return 0;
    const unsigned int second = byte(1), third = byte(2);
    if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) return 3;
    if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;
    return 0;
}

std::string Printable(const std::string& text) {
    return Filtered(text, false);
}

std::string TerminalText(std::string_view text) {
    return Filtered(text, true);
}

bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        // Eight ASCII bytes at a time: every text of a search passes here.
        std::uint64_t eight;
        if (text.size() - at >= sizeof eight) {
            std::memcpy(&eight, text.data() + at, sizeof eight);
            // The mask holds the top bit of each byte, so byte order does not matter. A block with
            // any non-ASCII byte falls through to the single steps.
            if ((eight & 0x8080808080808080u) == 0) {
                at += sizeof eight;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size() + text.size() / 2);
    for (const char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        // No code here exceeds 0x2122, so three bytes are enough: 0x80 becomes 0x20AC and E2 82
        // AC, 0xFC stays 0xFC and becomes C3 BC.
        const unsigned int code = c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c;
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) {
            ++width;
            ++at;
            continue;
        }
        // One-byte characters count as one column without asking utf8proc, so a tab or ESC has the
        // width of its replacement.
        width += length == 1 ? 1 : CharWidth(CodePointAt(text, at, length));
        at += length;
    }
    return width;
}

std::string CutToWidth(const std::string& text, std::size_t width) {
    if (DisplayWidth(text) <= width) return text;
    // Width 8 leaves 5 columns before the dots, so "resistors" becomes "resis...".
    const std::size_t room = width < 4 ? width : width - 3;
    std::size_t at = 0, used = 0;
    while (at < text.size()) {
        const std::size_t length = Utf8Length(text, at);
        const std::size_t step = length == 0 ? 1 : length;
        const std::size_t w = length <= 1 ? 1 : CharWidth(CodePointAt(text, at, length));
        // A combining mark has width 0 and still passes when the room is used up, so it stays with
        // its letter. A wide character that would need one column too many ends the text early,
        // leaving the result narrower than `width`.
        if (used + w > room) break;
        used += w;
        at += step;
    }
    return text.substr(0, at) + (width < 4 ? "" : "...");
}

// One invalid byte switches the whole text to Windows-1252, valid multibyte sequences included.
// The result is valid UTF-8, so a second call leaves it unchanged.
std::string AsUtf8(const std::string& text) {
    return IsUtf8(text) ? text : Windows1252ToUtf8(text);
}

}  // namespace ffsearch
