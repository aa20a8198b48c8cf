#pragma once

#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

/// PropertyConfiguration holds the decisions for one property of a data source: eight one-byte
/// flags. A value-initialised record has all of them false. A plain value.
struct FFS_EXPORT PropertyConfiguration {
    /// The host annotates placed items with the property.
    bool annotate = false;
    bool load = false;    ///< the property becomes a loaded column
    bool preset = false;  ///< set only by built-in defaults
    /// The host shows the property's name.
    bool showName = false;
    /// The host shows the property's value.
    bool showValue = false;
    bool reserved = false;  ///< carried and copied, never set
    /// The column holds the symbol reference (see GetSymbolColumn).
    bool symbolColumn = false;
    /// The column is the row's key for the host.
    bool keyColumn = false;
};

}  // namespace FreeFormSearch
