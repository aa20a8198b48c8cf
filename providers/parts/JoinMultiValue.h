// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <string>

#include <ffsearch/host/MultiValue.h>

namespace FreeFormSearch {

// AppendTagged appends CMultiValueTagger::TagRightSide(value) to `text`. A value without a delimiter
// or an escape character is tagged by the delimiter alone, so it goes in without a copy of its own.
inline void AppendTagged(std::string& text, const std::string& value) {
    for (const char c : value)
        if (c == SearchPlugin::CDelimiters::kDelimiter || c == SearchPlugin::CDelimiters::kEscape) {
            text += SearchPlugin::CMultiValueTagger::TagRightSide(value);
            return;
        }
    text += value;
    text += SearchPlugin::CDelimiters::kDelimiter;
}

// JoinMultiValue gives the multi-value text of the strings in [first, last): the empty text for an
// empty range, else the delimiter followed by each value tagged in order.
template <class Iterator>
std::string JoinMultiValue(Iterator first, Iterator last) {
    if (first == last) return std::string();
    std::string text(1, SearchPlugin::CDelimiters().Value());
    for (; first != last; ++first) AppendTagged(text, *first);
    return text;
}

}  // namespace FreeFormSearch
