#include <cctype>
#include <cstring>
#include <memory>

#include <ffsearch/xml/XmlText.h>

namespace Orrin {
namespace {

struct SXmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

std::string ToString(const xmlChar* text) {
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace

bool XmlEqualsNoCase(const xmlChar* xml, const std::string& text) {
    if (xml == nullptr) return false;
    const char* bytes = reinterpret_cast<const char*>(xml);
    const std::size_t length = std::strlen(bytes);
    if (length != text.size()) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::toupper(static_cast<unsigned char>(bytes[i])) !=
            std::toupper(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

std::string XmlAttributeValue(const xmlAttr* attribute) {
    if (attribute == nullptr || attribute->children == nullptr) return std::string();
    const xmlNode* first = attribute->children;
    if (first->next == nullptr && first->type == XML_TEXT_NODE) return ToString(first->content);
    // Without entity substitution the parser splits a value around each entity reference; the
    // value is the whole list, not its first piece.
    const std::unique_ptr<xmlChar, SXmlFree> joined(
        xmlNodeListGetString(attribute->doc, attribute->children, 1));
    return ToString(joined.get());
}

}  // namespace Orrin
