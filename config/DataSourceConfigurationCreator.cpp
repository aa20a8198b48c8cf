/*
 * Builds a configuration from the XML file by looking up to three entries and letting each write
 * its property records over the earlier ones. Create drives the work: it loads the document, finds
 * the entries by key, passes their children to Read, and calls GetDefaults if no property came
 * out. Read turns each element into one record, with SetFlag translating its attributes. Derived
 * creators can replace Read and GetDefaults without touching this order.
 */
#include <memory>

#include <ffsearch/config/DataSourceConfigurationCreator.h>
#include <ffsearch/xml/CXmlHelper.h>
#include <ffsearch/xml/XmlText.h>

namespace FreeFormSearch {
namespace {

// Lets unique_ptr release the tree with libxml2's own function, also when an exception leaves
// Create.
struct SDocumentFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

const char* const kDataSourcePath = "dbc.extendedconfig.Datasources.Datasource";

// SetFlag sets the flag that `attribute` names, if any, to whether `value` is exactly "1".
void SetFlag(PropertyConfiguration& record, const xmlChar* attribute, const std::string& value) {
    struct SFlag {
        const char* name;
        bool PropertyConfiguration::*flag;
    };
    // Preset and reserved are missing from the table, so a file that names them has no effect on
    // those flags.
    static const SFlag kFlags[] = {
        {"annotate", &PropertyConfiguration::annotate},
        {"load", &PropertyConfiguration::load},
        {"showName", &PropertyConfiguration::showName},
        {"showValue", &PropertyConfiguration::showValue},
        {"symbolColumn", &PropertyConfiguration::symbolColumn},
        {"keyColumn", &PropertyConfiguration::keyColumn},
    };
    for (const SFlag& flag : kFlags) {
        if (Orrin::XmlEqualsNoCase(attribute, flag.name)) {
            record.*flag.flag = value == "1";
            return;
        }
    }
}

}  // namespace

DataSourceConfigurationCreator::DataSourceConfigurationCreator(const IVelaLibrariesSettings& settings)
    : m_settings(&settings) {}

boost::shared_ptr<IDataSourceConfiguration> DataSourceConfigurationCreator::Create(
    const std::string& type, const std::string& name) const {
    boost::shared_ptr<IDataSourceConfiguration> configuration(new IDataSourceConfiguration());

    xmlDoc* loaded = nullptr;
    if (Orrin::CXmlHelper::LoadXML(m_settings->GetConfigurationFilePath(), loaded)) {
        const std::unique_ptr<xmlDoc, SDocumentFree> doc(loaded);
        xmlNode* const root = xmlDocGetRootElement(doc.get());
        // From general to specific, so that a later entry replaces what an earlier one said.
        for (const std::string& key : {std::string("*"), type + ":*", type + ":" + name}) {
            xmlNode* const entry = Orrin::CXmlHelper::GetPath(root, kDataSourcePath, key);
            if (entry != nullptr) Read(*configuration, entry->children);
        }
        // Set only when the file loaded, even if no entry matched.
        configuration->SetSettingsColumns(m_settings->GetSettingsColumns());
    }

    // Covers a file that did not load as well as one that configured no property; settings columns
    // do not count as properties here.
    if (configuration->empty()) GetDefaults(*configuration, type, name);
    return configuration;
}

bool DataSourceConfigurationCreator::Read(IDataSourceConfiguration& configuration,
                                          xmlNode* const& first) const {
    for (const xmlNode* node = first; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;  // text, comments and the like carry no property
        std::string property;
        PropertyConfiguration record;
        for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
            // A skipped attribute leaves its flag false, or the property name empty.
            if (attribute->type != XML_ATTRIBUTE_NODE || attribute->children == nullptr) continue;
            const std::string value = Orrin::XmlAttributeValue(attribute);
            if (Orrin::XmlEqualsNoCase(attribute->name, "name")) {
                property = value;
            } else {
                SetFlag(record, attribute->name, value);
            }
        }
        // Replaces the whole record instead of merging flags: after load="1" in "*", an entry with
        // only annotate="1" leaves load false. Elements without a name are dropped.
        if (!property.empty()) configuration[property] = record;
    }
    return true;
}

void DataSourceConfigurationCreator::GetDefaults(IDataSourceConfiguration& /*configuration*/,
                                                 const std::string& /*type*/,
                                                 const std::string& /*name*/) const {}

}  // namespace FreeFormSearch
