#include <libxml/parser.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <memory>
#include <mutex>

#include <ffsearch/host/search/Log.h>
#include <ffsearch/xml/CXmlHelper.h>
#include <ffsearch/xml/XmlFileReader.h>
#include <ffsearch/xml/XmlFileWriter.h>
#include <ffsearch/xml/XmlText.h>

namespace Orrin {
namespace {

const xmlChar* const kNameAttribute = reinterpret_cast<const xmlChar*>("name");

bool IsElementNamed(const xmlNode* node, const std::string& tag) {
    return node->type == XML_ELEMENT_NODE && XmlEqualsNoCase(node->name, tag);
}

// HasNameAttribute tells whether `element` carries an attribute called "name" in any letter case
// whose value is exactly `name`.
bool HasNameAttribute(const xmlNode* element, const std::string& name) {
    for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->type != XML_ATTRIBUTE_NODE) continue;
        if (XmlEqualsNoCase(attribute->name, "name") && XmlAttributeValue(attribute) == name) return true;
    }
    return false;
}

// NameAttributeEqualsNoCase tells whether `element` has an attribute spelled exactly "name", as
// xmlGetProp finds it, whose value equals `name` ignoring letter case.
bool NameAttributeEqualsNoCase(xmlNode* element, const std::string& name) {
    const std::unique_ptr<xmlChar, void (*)(void*)> value(xmlGetProp(element, kNameAttribute),
                                                          [](void* text) { xmlFree(text); });
    return value != nullptr && XmlEqualsNoCase(value.get(), name);
}

// ElementDepth gives the nesting level of `node`: 1 for the root element, 0 for the document.
int ElementDepth(const xmlNode* node) {
    int depth = 0;
    for (; node != nullptr && node->type == XML_ELEMENT_NODE; node = node->parent) ++depth;
    return depth;
}

// ReadsAsAnotherName tells whether an element made without a namespace under `parent` would read
// back under another name: one whose prefix the reader binds, "xml" always, or one that a
// declaration in scope binds, reads back as its local name in that namespace ("xml:space" as
// "space"); the prefix "xmlns" names no element at all.
bool ReadsAsAnotherName(xmlNode* parent, const std::string& tag) {
    const std::string::size_type colon = tag.find(':');
    if (colon == std::string::npos) return false;
    const std::string prefix = tag.substr(0, colon);
    if (prefix == "xml" || prefix == "xmlns") return true;
    return xmlSearchNs(parent->doc, parent, reinterpret_cast<const xmlChar*>(prefix.c_str())) != nullptr;
}

// CanTakeElement tells whether an element named `tag` appended to `parent` still writes out as
// XML that reads back: the name must be a qualified XML name that reads back as itself, the
// nesting within the parser's limit, and a document holds one root element only.
bool CanTakeElement(xmlNode* parent, const std::string& tag) {
    if (!IsXmlElementName(tag) || ReadsAsAnotherName(parent, tag)) return false;
    if (parent->type == XML_ELEMENT_NODE) return ElementDepth(parent) < CXmlHelper::kMaxDepth;
    return parent->type == XML_DOCUMENT_NODE &&
           xmlDocGetRootElement(reinterpret_cast<const xmlDoc*>(parent)) == nullptr;
}

// AppendElement creates an element named `tag` as the last child of `parent`; null when
// CanTakeElement refuses it or libxml2 cannot allocate it.
xmlNode* AppendElement(xmlNode* parent, const std::string& tag) {
    if (!CanTakeElement(parent, tag)) return nullptr;
    xmlNode* created = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(tag.c_str()));
    if (created == nullptr) return nullptr;
    xmlNode* added = xmlAddChild(parent, created);
    if (added == nullptr) xmlFreeNode(created);
    return added;
}

// ReportOnce logs what the parser said about `path`, in one line. The same line is not repeated
// back to back: the configuration file is loaded once per data source.
void ReportOnce(const std::string& path, const SXmlReadResult& read) {
    const std::string line = read.doc == nullptr ? "XML file '" + path + "' not loaded: " + read.problem
                                                 : "XML file '" + path + "': " + read.problem;
    static std::mutex s_lastLock;
    static std::string s_lastLine;
    {
        const std::lock_guard<std::mutex> lock(s_lastLock);
        if (line == s_lastLine) return;
        s_lastLine = line;
    }
    tools::doLog(line, read.doc == nullptr ? tools::eLogError : tools::eLogInfo);
}

}  // namespace

bool CXmlHelper::LoadXML(const std::string& path, xmlDoc*& doc) {
    if (path.empty()) return false;
    boost::system::error_code error;
    const boost::filesystem::file_status status =
        boost::filesystem::status(boost::filesystem::path(path), error);
    if (error || status.type() == boost::filesystem::file_not_found) return false;

    xmlInitParser();
    xmlKeepBlanksDefault(0);
    const SXmlReadResult read = ReadXmlFile(path);
    if (!read.problem.empty()) ReportOnce(path, read);
    doc = read.doc;
    return doc != nullptr;
}

bool CXmlHelper::SaveXML(const std::string& path, xmlDoc*& doc) {
    if (doc == nullptr || path.empty()) return false;
    const bool written = WriteXmlFile(path, *doc);
    xmlFreeDoc(doc);
    doc = nullptr;
    return written;
}

xmlNode* CXmlHelper::GetNode(xmlNode* const& node, const std::string& tag) {
    for (xmlNode* current = node; current != nullptr; current = current->next) {
        if (IsElementNamed(current, tag)) return current;
    }
    return nullptr;
}

xmlNode* CXmlHelper::GetNode(xmlNode* const& node, const std::string& tag, const std::string& name) {
    for (xmlNode* current = node; current != nullptr; current = current->next) {
        if (IsElementNamed(current, tag) && HasNameAttribute(current, name)) return current;
    }
    return nullptr;
}

xmlNode* CXmlHelper::GetPath(xmlNode* const& node, const std::string& path, const std::string& name) {
    xmlNode* level = node;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type dot = path.find('.', start);
        if (dot == std::string::npos) return GetNode(level, path.substr(start), name);
        xmlNode* const element = GetNode(level, path.substr(start, dot - start));
        if (element == nullptr) return nullptr;
        level = element->children;
        start = dot + 1;
    }
}

xmlNode* CXmlHelper::SetNode(xmlNode* const& parent, const std::string& tag) {
    if (parent == nullptr) return nullptr;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, tag)) return child;
    }
    return AppendElement(parent, tag);
}

xmlNode* CXmlHelper::SetNode(xmlNode* const& parent, const std::string& tag, const std::string& name) {
    if (parent == nullptr) return nullptr;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, tag) && NameAttributeEqualsNoCase(child, name)) return child;
    }
    if (!IsXmlText(name)) return nullptr;
    xmlNode* const created = AppendElement(parent, tag);
    if (created != nullptr)
        xmlSetProp(created, kNameAttribute, reinterpret_cast<const xmlChar*>(name.c_str()));
    return created;
}

xmlNode* CXmlHelper::SetPath(xmlNode* const& parent, const std::string& path) {
    xmlNode* level = parent;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type dot = path.find('.', start);
        const std::string head =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        level = SetNode(level, head);
        if (level == nullptr || dot == std::string::npos || dot + 1 == path.size()) return level;
        start = dot + 1;
    }
}

}  // namespace Orrin
