#include <libxml/entities.h>
#include <libxml/valid.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <ffsearch/xml/XmlFileReader.h>
#include <ffsearch/xml/XmlFileWriter.h>
#include <ffsearch/xml/XmlText.h>

namespace Orrin {
namespace {

struct SDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct SXmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

bool SameText(const xmlChar* a, const xmlChar* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)) == 0;
}

// SItem is one node of a child list as a reader sees it: adjacent text nodes make one, empty
// text makes none, and the DTD is left out (it is compared by what it declares for the tree).
struct SItem {
    const xmlNode* node;
    std::string text;
};

std::vector<SItem> Items(const xmlNode* list) {
    std::vector<SItem> items;
    for (const xmlNode* node = list; node != nullptr; node = node->next) {
        if (node->type == XML_DTD_NODE) continue;
        if (node->type == XML_TEXT_NODE) {
            if (node->content == nullptr || *node->content == 0) continue;
            if (!items.empty() && items.back().node->type == XML_TEXT_NODE) {
                items.back().text += reinterpret_cast<const char*>(node->content);
                continue;
            }
        }
        // An entity reference is compared by its name alone.
        const bool hasText = node->type != XML_ENTITY_REF_NODE && node->content != nullptr;
        items.push_back({node, hasText ? reinterpret_cast<const char*>(node->content) : ""});
    }
    return items;
}

bool SameNamespace(const xmlNs* a, const xmlNs* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return SameText(a->prefix, b->prefix) && SameText(a->href, b->href);
}

bool SameList(const xmlNode* a, const xmlNode* b);

bool SameElement(const xmlNode* a, const xmlNode* b) {
    if (!SameNamespace(a->ns, b->ns)) return false;
    const xmlNs* nsA = a->nsDef;
    const xmlNs* nsB = b->nsDef;
    for (; nsA != nullptr && nsB != nullptr; nsA = nsA->next, nsB = nsB->next)
        if (!SameNamespace(nsA, nsB)) return false;
    if (nsA != nsB) return false;
    const xmlAttr* attrA = a->properties;
    const xmlAttr* attrB = b->properties;
    for (; attrA != nullptr && attrB != nullptr; attrA = attrA->next, attrB = attrB->next) {
        if (!SameText(attrA->name, attrB->name) || !SameNamespace(attrA->ns, attrB->ns) ||
            !SameList(attrA->children, attrB->children))
            return false;
    }
    return attrA == attrB && SameList(a->children, b->children);
}

bool SameList(const xmlNode* a, const xmlNode* b) {
    const std::vector<SItem> itemsA = Items(a);
    const std::vector<SItem> itemsB = Items(b);
    if (itemsA.size() != itemsB.size()) return false;
    for (std::size_t i = 0; i < itemsA.size(); ++i) {
        const xmlNode* nodeA = itemsA[i].node;
        const xmlNode* nodeB = itemsB[i].node;
        if (nodeA->type != nodeB->type || itemsA[i].text != itemsB[i].text) return false;
        if (nodeA->type != XML_TEXT_NODE && !SameText(nodeA->name, nodeB->name)) return false;
        if (nodeA->type == XML_ELEMENT_NODE && !SameElement(nodeA, nodeB)) return false;
    }
    return true;
}

// Repoint sets an entity reference to the entity of that name that `doc` declares now.
void Repoint(xmlDoc& doc, xmlNode* reference) {
    xmlEntity* const entity = xmlGetDocEntity(&doc, reference->name);
    reference->children = reference->last = reinterpret_cast<xmlNode*>(entity);
    reference->content = entity != nullptr ? entity->content : nullptr;
}

// RepointReferences sets every entity reference of the tree, attribute values included, to the
// entities `doc` declares now; it walks without recursion, as a tree built by hand may be deep.
void RepointReferences(xmlDoc& doc) {
    xmlNode* const top = reinterpret_cast<xmlNode*>(&doc);
    xmlNode* node = doc.children;
    while (node != nullptr) {
        if (node->type == XML_ENTITY_REF_NODE) Repoint(doc, node);
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next)
                for (xmlNode* part = attribute->children; part != nullptr; part = part->next)
                    if (part->type == XML_ENTITY_REF_NODE) Repoint(doc, part);
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        while (node != nullptr && node != top && node->next == nullptr) node = node->parent;
        node = node == nullptr || node == top ? nullptr : node->next;
    }
}

// ReduceInternalSubset replaces the internal subset of `doc` by one holding only its element and
// general entity declarations, and points the tree's entity references at the new declarations.
void ReduceInternalSubset(xmlDoc& doc) {
    xmlDtd* const old = doc.intSubset;
    if (old == nullptr) return;
    xmlUnlinkNode(reinterpret_cast<xmlNode*>(old));
    xmlDtd* const fresh = xmlCreateIntSubset(&doc, old->name, old->ExternalID, old->SystemID);
    if (fresh != nullptr) {
        for (const xmlNode* node = old->children; node != nullptr; node = node->next) {
            if (node->type == XML_ELEMENT_DECL) {
                const auto* element = reinterpret_cast<const xmlElement*>(node);
                const std::unique_ptr<xmlChar, SXmlFree> name(
                    element->prefix ? xmlBuildQName(element->name, element->prefix, nullptr, 0)
                                    : xmlStrdup(element->name));
                xmlAddElementDecl(nullptr, fresh, name.get(), element->etype, element->content);
            } else if (node->type == XML_ENTITY_DECL) {
                const auto* entity = reinterpret_cast<const xmlEntity*>(node);
                if (entity->etype == XML_INTERNAL_GENERAL_ENTITY ||
                    entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
                    entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY)
                    xmlAddDocEntity(&doc, entity->name, entity->etype, entity->ExternalID, entity->SystemID,
                                    entity->content);
            }
        }
    }
    RepointReferences(doc);
    xmlFreeDtd(old);
}

// ReadsBack tells whether `bytes` parse to a document with the same nodes as `doc`.
bool ReadsBack(const xmlChar* bytes, int size, const xmlDoc& doc) {
    const SXmlReadResult read = ReadXmlMemory(reinterpret_cast<const char*>(bytes),
                                              static_cast<std::size_t>(size), "written document");
    const std::unique_ptr<xmlDoc, SDocFree> reread(read.doc);
    return reread != nullptr && SameList(doc.children, reread->children);
}

bool WriteBytes(const std::string& path, const xmlChar* bytes, int size) {
    std::FILE* const file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written =
        std::fwrite(bytes, 1, static_cast<std::size_t>(size), file) == static_cast<std::size_t>(size);
    return std::fclose(file) == 0 && written;
}

}  // namespace

bool WriteXmlFile(const std::string& path, xmlDoc& doc) {
    ReduceInternalSubset(doc);
    for (const int indent : {1, 0}) {
        xmlChar* raw = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(&doc, &raw, &size, "UTF-8", indent);
        const std::unique_ptr<xmlChar, SXmlFree> bytes(raw);
        if (bytes == nullptr || size < 0) return false;
        if (ReadsBack(bytes.get(), size, doc)) return WriteBytes(path, bytes.get(), size);
    }
    return false;
}

}  // namespace Orrin
