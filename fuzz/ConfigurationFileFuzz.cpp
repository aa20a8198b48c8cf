/*
 * Checks that configuration files survive being saved, in two ways. The input is first read into
 * flag configurations for three fixed data sources. If it loads as XML, it is saved and loaded
 * again, and both its nodes and its configurations must be unchanged. Then the configurations are
 * written into a new document through SetPath and SetNode, and reading that file must give them
 * back. Input that does not load skips the first check but still goes through the second.
 */
#include <libxml/tree.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzSupport.h"
#include <ffsearch/config/DataSourceConfigurationCreator.h>
#include <ffsearch/config/IDataSourceConfiguration.h>
#include <ffsearch/xml/CXmlHelper.h>

namespace ffsfuzz {
namespace {

using Orrin::CXmlHelper;

using Flags = std::vector<bool>;
using Configuration = std::map<std::string, Flags>;
// The order is shared with FlagsOf: SaveAsHost writes flag i under name i, so the first six values
// there must follow this list.
const char* const kFlagNames[] = {"annotate", "load", "showName", "showValue", "symbolColumn", "keyColumn"};

// The flags preset and reserved come last, at positions 6 and 7, because SaveAsHost does not write
// them. They still take part in comparisons, so a change in either one counts as a mismatch.
Flags FlagsOf(const FreeFormSearch::PropertyConfiguration& record) {
    return {record.annotate,     record.load,      record.showName, record.showValue,
            record.symbolColumn, record.keyColumn, record.preset,   record.reserved};
}

// Read gives the configurations that `file` makes for a few data sources, each keyed "type:name".
std::map<std::string, Configuration> Read(const std::string& file) {
    const CFuzzSettings settings(file);
    const FreeFormSearch::DataSourceConfigurationCreator creator(settings);
    std::map<std::string, Configuration> result;
    for (const auto& source : {std::make_pair("Parts", "Resistors"), std::make_pair("Symbols", "Digital"),
                               std::make_pair("PL Parts", "*")}) {
        // Indexing creates the entry even when the creator yields no properties, so every result
        // has the same three keys and the later lookup with at() cannot miss.
        Configuration& configuration = result[std::string(source.first) + ":" + source.second];
        const auto created = creator.Create(source.first, source.second);
        for (const auto& property : *created) configuration[property.first] = FlagsOf(property.second);
    }
    return result;
}

std::string Dump(xmlDoc* doc) {
    // Without a declared encoding libxml2 writes characters beyond ASCII as references: the same
    // form for every document, whatever it declared.
    const xmlChar* const encoding = doc->encoding;
    // The encoding is only set aside and is put back below, because the document still owns that
    // string and is saved or freed after the dump.
    doc->encoding = nullptr;
    xmlBuffer* buffer = xmlBufferCreate();
    // Each top-level node is dumped unformatted, so whitespace differences in the text are real
    // differences in the nodes. The DTD is left out of the comparison.
    for (xmlNode* node = doc->children; node != nullptr; node = node->next)
        if (node->type != XML_DTD_NODE) xmlNodeDump(buffer, doc, node, 0, 0);
    std::string text = reinterpret_cast<const char*>(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    doc->encoding = encoding;
    return text;
}

// SaveAsHost writes `configurations` as a saver of the host would, with the node helper; gives the
// keys whose properties all found a node.
std::set<std::string> SaveAsHost(const std::map<std::string, Configuration>& configurations,
                                 const std::string& file, bool& saved) {
    xmlDoc* doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    // The cast works because libxml2 documents and nodes begin with the same common fields.
    xmlNode* const sources =
        CXmlHelper::SetPath(reinterpret_cast<xmlNode*>(doc), "dbc.extendedconfig.Datasources");
    Require(sources != nullptr, "the node helper cannot make the fixed path");
    std::set<std::string> complete;
    for (const auto& entry : configurations) {
        xmlNode* const source = CXmlHelper::SetNode(sources, "Datasource", entry.first);
        // A source without a node makes its key incomplete. A source with a node but no properties
        // counts as complete, and an empty configuration is then expected back.
        bool all = source != nullptr;
        for (const auto& property : entry.second) {
            xmlNode* const node = source ? CXmlHelper::SetNode(source, "Property", property.first) : nullptr;
            if (node == nullptr) {
                // The remaining properties are still written, but the key is no longer reported,
                // so the caller does not compare a configuration that could not be stored whole.
                all = false;
                continue;
            }
            for (std::size_t i = 0; i < 6; ++i)
                xmlSetProp(node, reinterpret_cast<const xmlChar*>(kFlagNames[i]),
                           reinterpret_cast<const xmlChar*>(property.second[i] ? "1" : "0"));
        }
        if (all) complete.insert(entry.first);
    }
    // Nothing is freed here because SaveXML is expected to take the document over;
    // FuzzConfigurationFile checks that the pointer is null afterwards.
    saved = CXmlHelper::SaveXML(file, doc);
    return complete;
}

}  // namespace

int FuzzConfigurationFile(const std::uint8_t* data, std::size_t size) {
    QuietLog();
    const std::string input = InputFile("config.xml", data, size);
    const std::map<std::string, Configuration> original = Read(input);

    xmlDoc* doc = nullptr;
    if (CXmlHelper::LoadXML(input, doc)) {
        // The dump has to be taken before saving, since the document is gone after SaveXML.
        const std::string before = Dump(doc);
        const std::string copy = InputFile("copy.xml", nullptr, 0);
        if (CXmlHelper::SaveXML(copy, doc)) {
            xmlDoc* reread = nullptr;
            Require(CXmlHelper::LoadXML(copy, reread), "a saved document does not load");
            const std::string after = Dump(reread);
            xmlFreeDoc(reread);
            Require(after == before, "a saved document loads to other nodes");
            Require(Read(copy) == original, "a saved document gives other configurations");
        }
    }
    // This holds on each path: after a successful save, after a failed one, and when LoadXML
    // refused the input.
    Require(doc == nullptr, "SaveXML kept the document");

    // What the file configured, written back by a host through the node helper, reads the same.
    const std::string written = InputFile("host.xml", nullptr, 0);
    bool saved = false;
    const std::set<std::string> complete = SaveAsHost(original, written, saved);
    // A failed save is tolerated for the fuzzed document above, but not for one built by the node
    // helper.
    Require(saved, "a document made with the node helper was not saved");
    const std::map<std::string, Configuration> reread = Read(written);
    for (const std::string& key : complete) {
        const Configuration& expected = original.at(key);
        // A key with nothing configured falls back to defaults on both sides (none in this creator).
        Require(reread.at(key) == expected, "a configuration saved by the node helper reads back otherwise");
    }
    return 0;
}

}  // namespace ffsfuzz
