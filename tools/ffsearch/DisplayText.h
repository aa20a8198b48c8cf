#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ffsearch {

// Helpers for text that the reference host shows on a terminal (tables, lists, warnings, the
// progress line). Widths are display columns as a terminal draws them: East Asian wide characters
// take two, combining marks none, an invalid UTF-8 byte one. Plain functions on values.

// Utf8Length gives the length of the valid UTF-8 sequence at text[at] (at < text.size()), or 0 when
// none starts there (a stray, overlong, surrogate or cut sequence).
std::size_t Utf8Length(std::string_view text, std::size_t at);

// DisplayWidth gives the number of terminal columns that `text` takes once made Printable.
std::size_t DisplayWidth(const std::string& text);

// Printable is the filter for every text from a file or the command line that reaches a terminal:
// blanks (tab, line break, carriage return, vertical tab, form feed) become a space, so one value
// stays on one line; every other control character (C0 with ESC, DEL, C1 U+0080 to U+009F), every
// bidirectional control (IsBidiControl) and every byte that is not valid UTF-8 (which a terminal
// could read as a C1 control) becomes U+FFFD, so it is seen and can neither steer the terminal nor
// reorder what it shows.
std::string Printable(const std::string& text);

// TerminalText is the same filter for CSV written to a terminal, where a value may span lines:
// tab and line feed are kept, every other character that Printable replaces becomes U+FFFD
// (a carriage return among them, which would let a value overwrite what the line showed).
std::string TerminalText(std::string_view text);

// BidiControlLength gives the length of the bidirectional control character at text[at] (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), 0 when none starts there.
std::size_t BidiControlLength(std::string_view text, std::size_t at);

// IsUtf8 tells whether all of `text` is valid UTF-8.
bool IsUtf8(std::string_view text);

// Windows1252ToUtf8 reads `text` as Windows-1252 (the superset of ISO 8859-1 that the WHATWG
// Encoding Standard decodes for "latin1"; its five unassigned bytes give the C1 controls of their
// value) and gives it in UTF-8. The host reads text from files that is not valid UTF-8 so.
std::string Windows1252ToUtf8(std::string_view text);

// AsUtf8 gives text from a file as the host reads it: as it is when it is valid UTF-8, else read as
// Windows-1252. Every text that the host matches and writes has passed here.
std::string AsUtf8(const std::string& text);

// CutToWidth gives `text` when it takes at most `width` columns, else its first characters and
// "..." in at most `width` columns (only the first characters when `width` < 4). Never cuts
// inside a character or before a combining mark that belongs to the last character kept.
std::string CutToWidth(const std::string& text, std::size_t width);

}  // namespace ffsearch
