#pragma once

#include <string>
#include <vector>

#include <ffsearch/host/mfc/CArray.h>

namespace ffstest {

// Items gives the texts of `array` in order, for comparing with EXPECT_EQ.
inline std::vector<std::string> Items(const CStringArray& array) {
    std::vector<std::string> items;
    for (int i = 0; i < array.GetSize(); ++i) items.push_back(array[i].Str());
    return items;
}

// Untouched gives an array holding one marker text, to show that a failed query left its output
// alone.
inline CStringArray Untouched() {
    CStringArray array;
    array.Add("untouched");
    return array;
}

}  // namespace ffstest
