/*
 * Reads a data source configuration file and turns everything in it that would be ignored into
 * findings. CheckConfigurationFile makes sure the file can be read, parses it into a tree and
 * hands the root to the walk, which goes down from the root through the nested containers to the
 * data sources and their properties. Each level reports the attributes and elements it does not
 * know and goes further down only into the elements it accepts, so a rejected element yields
 * nothing about its contents. Findings are only appended to the caller's list.
 */
#include "tools/ffsearch/ConfigurationCheck.h"

#include <libxml/tree.h>

#include <cstdlib>
#include <memory>
#include <set>

#include "tools/ffsearch/DatabaseCheck.h"
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/xml/XmlFileReader.h>

namespace ffsearch {
namespace {

// Properties uses this list twice, as the attributes a property may have and as those whose value
// must be 0 or 1, so a name added here gets both checks.
const char* const kFlags[] = {"annotate", "load", "showName", "showValue", "symbolColumn", "keyColumn"};

// A null pointer gives an empty string, as node content in libxml2 may be null and a std::string
// must not be built from null.
std::string Name(const xmlChar* name) {
    return name == nullptr ? std::string() : reinterpret_cast<const char*>(name);
}

// The type is tested first because text and comment nodes are siblings of elements in the tree.
// Letter case does not count: <datasources> passes for "Datasources".
bool IsElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && SearchPlugin::EqualsNoCase(Name(node->name), name);
}

// Value gives an attribute's text with entity references shown as written, not expanded: a file
// could otherwise make one short value very long.
std::string Value(const xmlAttr* attribute) {
    std::string value;
    // libxml2 keeps an attribute's value as a list of child nodes. With the reference kept in the
    // tree, a&e;b is text "a", reference "e" and text "b", and comes out as a&e;b again. An empty
    // value has no children and gives an empty string.
    for (const xmlNode* node = attribute->children; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE) value += Name(node->content);
        if (node->type == XML_ENTITY_REF_NODE) value += "&" + Name(node->name) + ";";
    }
    return value;
}

// The walk keeps references to all three constructor arguments, so they must outlive it; it is
// built as a temporary for a single call of Root.
class CConfigurationWalk final {
public:
    CConfigurationWalk(const std::string& path, const std::vector<SDataSourceName>& dataSources,
                       CFindings& findings)
        : m_path(path), m_dataSources(dataSources), m_findings(findings) {}

    void Root(const xmlNode* root) {
        if (root == nullptr || !IsElement(root, "dbc")) {
            Add(root, SFinding::ESeverity::Error,
                "the root element is not <dbc>, so nothing in the file is read and the built-in defaults "
                "apply");
            return;
        }
        Attributes(root, {});
        Containers(root, "extendedconfig", "<dbc>", [this](const xmlNode* node) {
            Containers(node, "Datasources", "<extendedconfig>",
                       [this](const xmlNode* inner) { DataSources(inner); });
        });
    }

private:
    void Add(const xmlNode* node, SFinding::ESeverity severity, const std::string& message) {
        const long line = node == nullptr ? 0 : xmlGetLineNo(node);
        m_findings.push_back({severity, m_path, line > 0 ? static_cast<int>(line) : 0, message});
    }
    void Error(const xmlNode* node, const std::string& message) {
        Add(node, SFinding::ESeverity::Error, message);
    }

    // Containers reads the first child element `name` of `parent` with `read`; the reader never
    // looks at any other element there.
    template <typename Read>
    void Containers(const xmlNode* parent, const char* name, const char* where, Read read) {
        // Only the first match is read. In <dbc><a/><extendedconfig/><extendedconfig/></dbc>, <a>
        // gives one error, the first <extendedconfig> is walked and the second gives one error,
        // with nothing reported from inside it.
        bool seen = false;
        for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            if (!IsElement(child, name)) {
                Error(child, "element <" + Name(child->name) + "> in " + where +
                                 " is not understood (only <" + name + "> is read)");
            } else if (seen) {
                Error(child, std::string("a second <") + name + "> is not read");
            } else {
                seen = true;
                Attributes(child, {});
                read(child);
            }
        }
    }

    // Attributes reports every attribute of `node` that is not among `known` (any letter case).
    void Attributes(const xmlNode* node, const std::vector<std::string>& known) {
        // With an empty `known` every attribute is reported. Namespace declarations do not show
        // up, since libxml2 keeps them apart from the properties.
        for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
            bool understood = false;
            for (const std::string& name : known)
                understood = understood || SearchPlugin::EqualsNoCase(Name(attribute->name), name);
            if (!understood)
                Error(node, "attribute " + Name(attribute->name) + "=\"" + Value(attribute) + "\" of <" +
                                Name(node->name) + "> is not understood");
        }
    }

    void DataSources(const xmlNode* parent) {
        // Keys are compared exactly, so "Parts:Old" and "parts:Old" are two entries and not a
        // duplicate.
        std::set<std::string> keys;
        for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            if (!IsElement(child, "Datasource")) {
                Error(child, "element <" + Name(child->name) +
                                 "> in <Datasources> is not understood (only <Datasource> is read)");
                continue;
            }
            // Attributes are checked before the name, so an entry that is then skipped for a
            // missing or repeated name still has its unknown attributes reported.
            Attributes(child, {"name"});
            const std::string key = NameAttribute(child);
            if (key.empty()) {
                Error(child, "a <Datasource> without a name is not read");
                continue;
            }
            if (!keys.insert(key).second) {
                Error(child, "a second <Datasource name=\"" + key + "\"> is not read");
                continue;
            }
            // A key that selects nothing does not end the entry: its properties are checked all
            // the same.
            if (!Selects(key))
                Add(child, SFinding::ESeverity::Warning,
                    "<Datasource name=\"" + key +
                        "\"> selects no data source of this library (keys are *, TYPE:* "
                        "or TYPE:NAME, letter case counting)");
            Properties(child);
        }
    }

    void Properties(const xmlNode* dataSource) {
        for (const xmlNode* child = dataSource->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            const std::string element = Name(child->name);
            std::vector<std::string> known(std::begin(kFlags), std::end(kFlags));
            known.push_back("name");
            Attributes(child, known);
            const std::string name = NameAttribute(child);
            if (name.empty()) {
                Error(child, "<" + element + "> has no name, so it configures no property");
                continue;
            }
            // Whatever the element is called, a name makes it a property. <Column name="Id"
            // load="yes"> therefore gives one error for the element and, below, another for the
            // flag value.
            if (!SearchPlugin::EqualsNoCase(element, "Property"))
                Error(child, "element <" + element + "> is not understood; it is read as <Property name=\"" +
                                 name + "\">");
            for (const xmlAttr* attribute = child->properties; attribute != nullptr;
                 attribute = attribute->next) {
                const std::string value = Value(attribute);
                // The comparison is with the exact text, so "true", " 1" and an empty value are
                // all reported, while a flag that is absent is not.
                for (const char* flag : kFlags)
                    if (SearchPlugin::EqualsNoCase(Name(attribute->name), flag) && value != "0" &&
                        value != "1")
                        Error(child, Name(attribute->name) + "=\"" + value + "\" of property '" + name +
                                         "' is not understood and counts as 0 (only \"1\" sets it)");
            }
            for (const xmlNode* inner = child->children; inner != nullptr; inner = inner->next)
                if (inner->type == XML_ELEMENT_NODE)
                    Error(inner, "element <" + Name(inner->name) + "> inside a property element is not read");
        }
    }

    // A missing name and an empty one both give an empty string, and callers treat them alike. XML
    // allows "name" and "NAME" on one element; the first in the list wins.
    static std::string NameAttribute(const xmlNode* node) {
        for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next)
            if (SearchPlugin::EqualsNoCase(Name(attribute->name), "name")) return Value(attribute);
        return std::string();
    }

    // For a data source of type "Parts" named "Old", the keys "*", "Parts:*" and "Parts:Old"
    // select it and "parts:Old" does not. When there are no data sources, only "*" selects.
    bool Selects(const std::string& key) const {
        if (key == "*") return true;
        for (const SDataSourceName& dataSource : m_dataSources)
            if (key == dataSource.type + ":*" || key == dataSource.type + ":" + dataSource.name) return true;
        return false;
    }

    const std::string& m_path;
    const std::vector<SDataSourceName>& m_dataSources;
    CFindings& m_findings;
};

}  // namespace

bool CheckConfigurationFile(const std::string& path, const std::vector<SDataSourceName>& dataSources,
                            CFindings& findings) {
    std::string reason;
    // The reason completes the sentence begun in the message, so it has to read on after "is".
    if (!CheckReadableFile(path, reason)) {
        findings.push_back({SFinding::ESeverity::Error, path, 0, "the configuration file is " + reason});
        return false;
    }
    // Read exactly as the system reads it: bounded, quiet, and opening nothing beside the file.
    const Orrin::SXmlReadResult read = Orrin::ReadXmlFile(path);
    // The document owns all its nodes and is freed on every return. Findings hold copies of the
    // texts, so they stay valid afterwards.
    const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(read.doc, xmlFreeDoc);
    if (!doc) {
        // A parser message comes as "line N: text"; a refusal (size, entities) has no line.
        int line = 0;
        std::string message = read.problem;
        const auto colon = message.find(": ");
        if (message.rfind("line ", 0) == 0 && colon != std::string::npos) {
            line = std::atoi(message.c_str() + 5);
            message.erase(0, colon + 2);
        }
        // If the message is all blanks or empty, the search gives npos, and npos + 1 wraps to 0,
        // so the whole text is erased.
        message.erase(message.find_last_not_of(" \n") + 1);
        findings.push_back({SFinding::ESeverity::Error, path, line,
                            (line > 0 ? "the configuration file is not well-formed XML ("
                                      : "the configuration file cannot be read (") +
                                message + "), so the built-in defaults apply"});
        return false;
    }
    // From here the result is true even if the root is wrong; the findings alone tell of that.
    CConfigurationWalk(path, dataSources, findings).Root(xmlDocGetRootElement(doc.get()));
    return true;
}

}  // namespace ffsearch
