/*
 * Packs values into one delimited text and splits such a text again. A leading delimiter marks a
 * text as a list; without it the whole text is one value and escapes are not read.
 */
#include <ffsearch/host/MultiValue.h>

namespace SearchPlugin {

std::string CMultiValueTagger::TagRightSide(const std::string& value) {
    std::string out;
    out.reserve(value.size() + 1);
    for (const char c : value) {
        if (c == CDelimiters::kDelimiter || c == CDelimiters::kEscape) out += CDelimiters::kEscape;
        out += c;
    }
    out += CDelimiters::kDelimiter;
    return out;
}

std::string CMultiValueTagger::Tag(const std::string& value) {
    return std::string(1, CDelimiters::kDelimiter) + TagRightSide(value);
}

std::vector<std::string> CMultiValueParser::ToStringVector(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    if (text[0] != CDelimiters::kDelimiter) {
        items.push_back(text);
        return items;
    }
    std::string item;
    bool open = false;  // an item has begun that no delimiter closed yet
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        // An escape takes the next character literally. With D as delimiter and E as escape,
        // DaEDbDc gives aDb and c. An escape at the very end is kept as text.
        if (c == CDelimiters::kEscape && i + 1 < text.size()) {
            item += text[++i];
            open = true;
        } else if (c == CDelimiters::kDelimiter) {
            // Two delimiters in a row give an empty item, so a tagged empty value survives the
            // round trip.
            items.push_back(item);
            item.clear();
            open = false;
        } else {
            item += c;
            open = true;
        }
    }
    if (open) items.push_back(item);
    return items;
}

}  // namespace SearchPlugin
