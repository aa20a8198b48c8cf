#include <libxml/chvalid.h>
#include <libxml/entities.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include <ffsearch/xml/XmlText.h>

namespace Orrin {
namespace {

// Entities nested deeper than this count as over the limit; the parser refuses loops, so only a
// document built to exhaust the stack gets there.
constexpr int kMaxEntityNesting = 40;

const char* Chars(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

xmlEntity* EntityOf(const xmlDoc* doc, const xmlNode* reference) {
    return xmlGetDocEntity(const_cast<xmlDoc*>(doc), reference->name);
}

// AppendListText appends the text of `list` with entity references expanded, as
// xmlNodeListGetString(doc, list, 1) gives it, but without its repeated copying.
void AppendListText(const xmlDoc* doc, const xmlNode* list, std::string& out, int depth) {
    for (const xmlNode* node = list; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content != nullptr) out += Chars(node->content);
        } else if (node->type == XML_ENTITY_REF_NODE) {
            const xmlEntity* entity = EntityOf(doc, node);
            if (entity == nullptr) {
                if (node->content != nullptr) out += Chars(node->content);
            } else if (depth < kMaxEntityNesting) {
                AppendListText(doc, entity->children, out, depth + 1);
            }
        }
    }
}

// DecodeUtf8 reads the character at bytes[offset], advancing `offset`; -1 for a malformed sequence.
long DecodeUtf8(const unsigned char* bytes, std::size_t size, std::size_t& offset) {
    const unsigned char lead = bytes[offset];
    int length;
    long value;
    if (lead < 0x80) {
        ++offset;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07;
    } else {
        return -1;  // a continuation byte, or a lead byte of an overlong or too large form
    }
    if (size - offset < static_cast<std::size_t>(length)) return -1;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = bytes[offset + i];
        if ((next & 0xC0) != 0x80) return -1;
        value = (value << 6) | (next & 0x3F);
    }
    static const long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    offset += static_cast<std::size_t>(length);
    return value;
}

// CEntityMeter adds up the text that the entity references of a document expand to, each entity
// measured once, and stops adding once the limit is passed.
class CEntityMeter {
public:
    explicit CEntityMeter(const xmlDoc* doc) : m_doc(doc) {}

    std::size_t Total() const { return m_total; }

    // AddReferences adds every entity reference in `list` and below it (attribute values included).
    void AddReferences(const xmlNode* list) {
        for (const xmlNode* node = list; node != nullptr && !Full(m_total); node = node->next) {
            if (node->type == XML_ENTITY_REF_NODE) {
                m_total = Sum(m_total, EntityText(EntityOf(m_doc, node), 0));
            } else if (node->type == XML_ELEMENT_NODE) {
                for (const xmlAttr* attribute = node->properties; attribute != nullptr;
                     attribute = attribute->next)
                    AddReferences(attribute->children);
                AddReferences(node->children);
            }
        }
    }

private:
    static bool Full(std::size_t size) { return size > kXmlEntityTextLimit; }
    static std::size_t Sum(std::size_t a, std::size_t b) {
        return b > kXmlEntityTextLimit - std::min(a, kXmlEntityTextLimit) ? kXmlEntityTextLimit + 1 : a + b;
    }

    std::size_t EntityText(const xmlEntity* entity, int depth) {
        if (entity == nullptr) return 0;
        const auto known = m_sizes.find(entity);
        if (known != m_sizes.end()) return known->second;
        const std::size_t size =
            depth >= kMaxEntityNesting ? kXmlEntityTextLimit + 1 : ListText(entity->children, depth + 1);
        m_sizes.emplace(entity, size);
        return size;
    }

    std::size_t ListText(const xmlNode* list, int depth) {
        std::size_t size = 0;
        for (const xmlNode* node = list; node != nullptr && !Full(size); node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                if (node->content != nullptr) size = Sum(size, std::strlen(Chars(node->content)));
            } else if (node->type == XML_ENTITY_REF_NODE) {
                size = Sum(size, EntityText(EntityOf(m_doc, node), depth));
            } else if (node->type == XML_ELEMENT_NODE) {
                for (const xmlAttr* attribute = node->properties; attribute != nullptr;
                     attribute = attribute->next)
                    size = Sum(size, ListText(attribute->children, depth));
                size = Sum(size, ListText(node->children, depth));
            }
        }
        return size;
    }

    const xmlDoc* m_doc;
    std::size_t m_total = 0;
    std::map<const xmlEntity*, std::size_t> m_sizes;
};

}  // namespace

bool XmlEqualsNoCase(const xmlChar* xml, const std::string& text) {
    if (xml == nullptr) return false;
    const char* bytes = Chars(xml);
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
    // Without entity substitution the parser splits a value around each entity reference; the
    // value is the whole list, not its first piece.
    std::string value;
    AppendListText(attribute->doc, attribute->children, value, 0);
    return value;
}

bool IsXmlText(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const long character = DecodeUtf8(bytes, text.size(), offset);
        if (character < 0 || !xmlIsCharQ(character)) return false;
    }
    return true;
}

bool IsXmlElementName(const std::string& name) {
    // xmlValidateQName reads bytes that are not UTF-8 as Latin-1, so the text is checked first.
    return IsXmlText(name) && xmlValidateQName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
}

std::size_t ExpandedEntityText(const xmlDoc* doc) {
    if (doc == nullptr) return 0;
    CEntityMeter meter(doc);
    meter.AddReferences(doc->children);
    return meter.Total();
}

}  // namespace Orrin
