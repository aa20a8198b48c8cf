/*
 * Makes text of unknown content fit for a terminal and measures it in columns instead of bytes.
 * Utf8Length is the base: the other public functions step through the text by its result and treat
 * 0 as one bad byte to pass over, so they get to the end of malformed input too.
 */
#include "tools/ffsearch/DisplayText.h"

#include <utf8proc.h>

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
    // A negative width would wrap to a huge value in the unsigned result, so it counts as one
    // column.
    return width < 0 ? 1 : static_cast<std::size_t>(width);
}

}  // namespace

// `at` must lie inside the text, since the lead byte is read unchecked. Gives 0 when no valid
// sequence starts there.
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
    // A sequence cut off by the end of the text is invalid; this also keeps the loop below within
    // bounds.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // Rejects overlong forms, surrogates and values past Unicode's end. E0 80 80 decodes to 0,
    // below the minimum 0x800 for three bytes, so it gives 0.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::string Printable(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) {
            shown += kReplacement;
            // Moves one byte only, so a valid character right after the bad byte is still found.
            ++at;
            continue;
        }
        if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            shown += ' ';
        } else if (c < 0x20 || c == 0x7F || (c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)) {
            // C0 and DEL, or C1 (U+0080 to U+009F, encoded as C2 80 to C2 9F).
            shown += kReplacement;
        } else {
            shown.append(text, at, length);
        }
        at += length;
    }
    return shown;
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
        width += length == 1 ? 1 : CharWidth(CodePointAt(text, at, length));
        at += length;
    }
    return width;
}

std::string CutToWidth(const std::string& text, std::size_t width) {
    if (DisplayWidth(text) <= width) return text;
    // Three columns are kept for the dots; a width below 4 is spent wholly on text, without dots.
    const std::size_t room = width < 4 ? width : width - 3;
    std::size_t at = 0, used = 0;
    while (at < text.size()) {
        const std::size_t length = Utf8Length(text, at);
        const std::size_t step = length == 0 ? 1 : length;
        const std::size_t w = length <= 1 ? 1 : CharWidth(CodePointAt(text, at, length));
        // A wide character is never split, so the result may be narrower than asked: four wide
        // characters cut to 6 leave room for 3, one fits, and the dots make it 5.
        if (used + w > room) break;
        used += w;
        at += step;
    }
    return text.substr(0, at) + (width < 4 ? "" : "...");
}

}  // namespace ffsearch
