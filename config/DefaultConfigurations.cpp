/*
 * Fills a new configuration with built-in property flags for parts, design and symbols data
 * sources. Each GetDefaults hands its constant table to Apply, which writes one map entry per row.
 * Only the parts creator goes on to MakeUpColumns, which asks the settings for the library's
 * property names and adds a column for those that are transferred. That second step must follow
 * the table, because it skips names already in the map.
 */
#include <cstddef>

#include <ffsearch/config/DataSourceConfigurationCreator.h>
#include <ffsearch/rules/CommonProperty.h>

namespace FreeFormSearch {
namespace {

// SDefault is one row of a table of defaults: a property and the flags it gets; all others false.
struct SDefault {
    const char* property;
    bool annotate;
    bool load;
    bool preset;
    bool symbolColumn;
};

// The table is taken by reference to an array, so N is deduced and the loop follows the table's
// length when rows are added or removed. The configuration is not cleared first: other entries
// survive, while one with the same name gets the row's flags.
template <std::size_t N>
void Apply(IDataSourceConfiguration& configuration, const SDefault (&table)[N]) {
    for (const SDefault& row : table) {
        PropertyConfiguration record;
        record.annotate = row.annotate;
        record.load = row.load;
        record.preset = row.preset;
        record.symbolColumn = row.symbolColumn;
        // Keys compare ignoring case, so assigning to an existing name replaces its flags but
        // keeps its first spelling.
        configuration[row.property] = record;
    }
}

// Each row: property, annotate, load, preset, symbolColumn.
const SDefault kPartsDefaults[] = {
    {"Description", false, false, false, false},
    {"Partition", false, false, false, false},
    {"Part Label", true, true, false, false},
    {"Part Name", true, true, false, false},
    {"Part Number", true, true, false, false},
    {"Part Type", false, false, false, false},
    {"Reference Designator Prefix", false, false, false, false},
    {"Symbol", false, true, false, true},
    {"Symbol Name", true, false, false, false},
    {"Value", true, true, false, false},
    {"Cell", false, false, false, false},
    {"Associated Models", false, false, false, false},
    {"Associated ReuseBlocks", false, false, false, false},
    {"Top Cell", false, false, false, false},
    {"Bottom Cell", false, false, false, false},
    {"Alternate Cells", false, false, false, false},
    {"Height", false, false, false, false},
    {"Underside Space", false, false, false, false},
    {"Symbol Gates", false, false, false, false},
    {"Part Gates", false, false, false, false},
    {"Pins", false, false, false, false},
    {"Timestamp", false, false, false, false},
};

// Here the symbol column is "Symbol Name", while "Symbol" is loaded, annotated and preset like
// "Part Number". Keep a single symbolColumn row per table, since GetSymbolColumn gives just the
// first flagged key in map order.
const SDefault kDesignDefaults[] = {
    {"Partition", false, false, false, false},
    {"Part Number", true, true, true, false},
    {"Symbol", true, true, true, false},
    {"Color", false, false, false, false},
    {"Component Type", false, false, false, false},
    {"Diff Pair", false, false, false, false},
    {"Direction", false, false, false, false},
    {"Forward To PCB", false, false, false, false},
    {"ID", false, false, false, false},
    {"Line Style", false, false, false, false},
    {"Line Width", false, false, false, false},
    {"Name", false, false, false, false},
    {"Name Inverted", false, false, false, false},
    {"Object Type", false, false, false, false},
    {"Reuse Circut", false, false, false, false},
    {"Symbol Name", false, false, false, true},
    {"Parent Symbol Name", false, false, false, false},
    {"Parent Ref Designator", false, false, false, false},
    {"DSI_INDEX", false, false, false, false},
    {"Path", false, false, false, false},
    {"COMP", false, false, false, false},
    {"RF_REGION", false, false, false, false},
};

// "Symbol" is both the column to load and the symbol column; "Partition" is known but carries no
// flag.
const SDefault kSymbolsDefaults[] = {
    {"Partition", false, false, false, false},
    {"Symbol", false, true, false, true},
};

}  // namespace

void PartsDataSourceConfigurationCreator::GetDefaults(IDataSourceConfiguration& configuration,
                                                      const std::string& type,
                                                      const std::string& name) const {
    Apply(configuration, kPartsDefaults);
    MakeUpColumns(configuration, type, name);
}

void PartsDataSourceConfigurationCreator::MakeUpColumns(IDataSourceConfiguration& configuration,
                                                        const std::string& type,
                                                        const std::string& name) const {
    // The names come as a separate set, so adding to the configuration inside the loop does not
    // disturb the iteration. That set is case-sensitive: were it to hold both "COST" and "Cost",
    // the first one accepted would make the second count as configured.
    for (const std::string& property : m_settings->GetDataSourcePropertyNames(type, name)) {
        // The property service is asked only about names nothing configured yet.
        if (configuration.count(property) != 0) continue;
        if (!CommonProperty::IsTransferredFromPDB(property)) continue;
        PropertyConfiguration record;
        // Load stays unset, so GetLoadColumns leaves a made-up column out even when it is
        // requested.
        record.annotate = true;
        configuration[property] = record;
    }
}

void DesignDataSourceConfigurationCreator::GetDefaults(IDataSourceConfiguration& configuration,
                                                       const std::string& /*type*/,
                                                       const std::string& /*name*/) const {
    Apply(configuration, kDesignDefaults);
}

void SymbolsDataSourceConfigurationCreator::GetDefaults(IDataSourceConfiguration& configuration,
                                                        const std::string& /*type*/,
                                                        const std::string& /*name*/) const {
    Apply(configuration, kSymbolsDefaults);
}

}  // namespace FreeFormSearch
