#pragma once

#include <cstddef>
#include <string>

namespace ffsearch {

// Helpers for text that the reference host shows on a terminal (tables, lists, the progress line).
// Widths count code points, an invalid UTF-8 byte as one; plain functions on values.

// Utf8Length gives the length of the valid UTF-8 sequence at text[at] (at < text.size()), or 0 when
// none starts there (a stray, overlong, surrogate or cut sequence).
std::size_t Utf8Length(const std::string& text, std::size_t at);

// CodePoints counts what a terminal shows as characters.
std::size_t CodePoints(const std::string& text);

// Printable gives `text` with every control character (a line break included) as a blank, so that
// one value stays on one line.
std::string Printable(std::string text);

// CutToWidth gives `text` when it has at most `width` code points, else its first code points and
// "..." in `width` code points (only the first `width` code points when `width` < 4).
std::string CutToWidth(const std::string& text, std::size_t width);

}  // namespace ffsearch
