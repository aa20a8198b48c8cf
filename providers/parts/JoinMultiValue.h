#pragma once

#include <string>

#include <ffsearch/host/MultiValue.h>

namespace FreeFormSearch {

// JoinMultiValue gives the multi-value text of the strings in [first, last): the empty text for an
// empty range, else the delimiter followed by each value tagged in order.
template <class Iterator>
std::string JoinMultiValue(Iterator first, Iterator last) {
    if (first == last) return std::string();
    std::string text(1, SearchPlugin::CDelimiters().Value());
    for (; first != last; ++first) text += SearchPlugin::CMultiValueTagger::TagRightSide(*first);
    return text;
}

}  // namespace FreeFormSearch
