#pragma once

#include <string>
#include <vector>

#include <ffsearch/host/PlatformApi.h>

namespace SearchPlugin {

// Multi-value text holds a list of values in one cell. Its form: the delimiter, then each value
// tagged with TagRightSide, which escapes the value and closes it with the delimiter:
//     list {"A", "B|C"}   ->   "|A|B\|C|"
// Inside a value a backslash is written "\\" and the delimiter "\|". The empty list is the empty
// text; a list of one empty value is "||". Text that does not start with the delimiter is one plain
// value.

/// CDelimiters gives the delimiter character of multi-value text.
class FFS_PLATFORM_API CDelimiters {
public:
    /// The delimiter that opens a list and closes each item.
    static constexpr char kDelimiter = '|';
    /// The escape character before a delimiter or backslash inside an item.
    static constexpr char kEscape = '\\';
    /// Value gives the delimiter.
    char Value() const { return kDelimiter; }
};

/// CMultiValueTagger tags single values.
class FFS_PLATFORM_API CMultiValueTagger {
public:
    /// TagRightSide gives `value` escaped and followed by the delimiter: one item of a list.
    static std::string TagRightSide(const std::string& value);
    /// Tag gives the multi-value text of the one-item list {value}.
    static std::string Tag(const std::string& value);
};

/// CMultiValueParser splits multi-value text.
class FFS_PLATFORM_API CMultiValueParser {
public:
    /// ToStringVector gives the items of `text` in order: none for the empty text, the whole text
    /// for plain text. A final item that lacks its closing delimiter is still given.
    static std::vector<std::string> ToStringVector(const std::string& text);
};

}  // namespace SearchPlugin
