#include <cstring>

#include <ffsearch/providers/parts/PartRowTexts.h>

namespace FreeFormSearch {

std::string PinList(const CStringArray& numbers, const CStringArray& types) {
    const int count = numbers.GetSize();
    if (count == 0) return std::string();
    // The whole text is sized first and then written in place: a space between pins, and the
    // parentheses around each type.
    size_t size = static_cast<size_t>(count) * 3 - 1;
    for (int i = 0; i < count; ++i)
        size += numbers[i].Str().size() + (i < types.GetSize() ? types[i].Str().size() : 0);
    std::string pins(size, ' ');
    char* out = &pins[0];
    const auto put = [&out](const std::string& text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    for (int i = 0; i < count; ++i) {
        if (i > 0) ++out;
        put(numbers[i].Str());
        *out++ = '(';
        if (i < types.GetSize()) put(types[i].Str());
        *out++ = ')';
    }
    return pins;
}

}  // namespace FreeFormSearch
