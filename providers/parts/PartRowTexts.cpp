#include <ffsearch/providers/parts/PartRowTexts.h>

namespace FreeFormSearch {

std::string PinList(const CStringArray& numbers, const CStringArray& types) {
    std::string pins;
    // The whole text in one allocation.
    size_t size = 0;
    for (int i = 0; i < numbers.GetSize(); ++i)
        size += numbers[i].Str().size() + 3 + (i < types.GetSize() ? types[i].Str().size() : 0);
    pins.reserve(size);
    for (int i = 0; i < numbers.GetSize(); ++i) {
        if (i > 0) pins += ' ';
        pins += numbers[i].Str();
        pins += '(';
        if (i < types.GetSize()) pins += types[i].Str();
        pins += ')';
    }
    return pins;
}

std::string ValueAt(const CStringArray& values, int index) {
    return index >= 0 && index < values.GetSize() ? values[index].Str() : std::string();
}

}  // namespace FreeFormSearch
