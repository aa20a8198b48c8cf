#pragma once

#include <ffsearch/host/Export.h>

namespace FreeFormSearch {

// PropertyConfiguration holds the decisions for one property of a data source: eight one-byte
// flags. A value-initialised record has all of them false. A plain value.
struct FFS_EXPORT PropertyConfiguration {
    bool annotate = false;
    bool load = false;    // the property becomes a loaded column
    bool preset = false;  // set only by built-in defaults
    bool showName = false;
    bool showValue = false;
    bool reserved = false;  // carried and copied, never set
    bool symbolColumn = false;
    bool keyColumn = false;
};

}  // namespace FreeFormSearch
