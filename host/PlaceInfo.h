#pragma once

#include <map>
#include <string>

#include <ffsearch/host/PlatformApi.h>

namespace SearchPlugin {

// PlaceInfo is the keyword-to-value record that tells the host how to place a found item. It is
// serialised into the cell of column PI_COLUMN_NAME. Keywords compare exactly, case included.
//
// Serialised form: the entries in keyword order, each written as keyword "=" value and followed by
// ";". In keywords and values a backslash, "=" and ";" are written with a backslash before them,
// LF as "\n", CR as "\r" and NUL as "\0". The empty record serialises to the empty text.
// Parse(Serialize(p)) gives back p for every keyword and value.
class FFS_PLATFORM_API PlaceInfo {
public:
    static constexpr const char* PI_COLUMN_NAME = "PlaceInfo";
    static constexpr const char* PI_KEYWORD_DSTYPE = "DSType";
    static constexpr const char* PI_KEYWORD_DSNAME = "DSName";
    static constexpr const char* PI_KEYWORD_PART = "Part";
    static constexpr const char* PI_KEYWORD_SYMBOL = "Symbol";
    static constexpr const char* PI_KEYWORD_CELL = "Cell";

    // operator[] gives the value of `keyword`, inserting an empty one when it is missing.
    std::string& operator[](const std::string& keyword);

    // Has tells whether `keyword` has been set.
    bool Has(const std::string& keyword) const;

    // Get gives the value of `keyword`, or the empty text when it is missing.
    std::string Get(const std::string& keyword) const;

    const std::map<std::string, std::string>& Entries() const { return m_entries; }

    std::string Serialize() const;

    // Parse reads a serialised form into `out` (replacing its entries). Returns false, leaving `out`
    // empty, when the text is not a serialised form (an entry without "=" or ";", a dangling escape).
    static bool Parse(const std::string& text, PlaceInfo& out);

private:
    std::map<std::string, std::string> m_entries;
};

}  // namespace SearchPlugin
