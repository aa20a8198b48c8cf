#include "tools/ffsearch/DisplayText.h"

#include <algorithm>

namespace ffsearch {
namespace {

// Prefix gives the first `count` code points of `text`.
std::string Prefix(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t kept = 0; kept < count && at < text.size(); ++kept)
        at += std::max<std::size_t>(1, Utf8Length(text, at));
    return text.substr(0, at);
}

}  // namespace

std::size_t Utf8Length(const std::string& text, std::size_t at) {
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
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::size_t CodePoints(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) at += std::max<std::size_t>(1, Utf8Length(text, at));
    return count;
}

std::string Printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

std::string CutToWidth(const std::string& text, std::size_t width) {
    if (CodePoints(text) <= width) return text;
    if (width < 4) return Prefix(text, width);
    return Prefix(text, width - 3) + "...";
}

}  // namespace ffsearch
