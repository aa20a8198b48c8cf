#pragma once

#include <map>
#include <string>

#include <ffsearch/host/PlatformApi.h>

namespace SearchPlugin {

/// PlaceInfo is the keyword-to-value record that tells the host how to place a found item. It is
/// serialised into the cell of column PI_COLUMN_NAME. Keywords compare exactly, case included.
///
/// Serialised form: the entries in keyword order, each written as keyword "=" value and followed by
/// ";". In keywords and values a backslash, "=" and ";" are written with a backslash before them,
/// LF as "\n", CR as "\r" and NUL as "\0". The empty record serialises to the empty text.
/// Parse(Serialize(p)) gives back p for every keyword and value.
class FFS_PLATFORM_API PlaceInfo {
public:
    /// The name of the place-information column.
    static constexpr const char* PI_COLUMN_NAME = "PlaceInfo";
    /// Keyword of the data source type.
    static constexpr const char* PI_KEYWORD_DSTYPE = "DSType";
    /// Keyword of the data source name.
    static constexpr const char* PI_KEYWORD_DSNAME = "DSName";
    /// Keyword of the name of the column that holds the part.
    static constexpr const char* PI_KEYWORD_PART = "Part";
    /// Keyword of the name of the column that holds the symbol references.
    static constexpr const char* PI_KEYWORD_SYMBOL = "Symbol";
    /// Keyword of the name of the column that holds the cells.
    static constexpr const char* PI_KEYWORD_CELL = "Cell";

    /// operator[] gives the value of `keyword`, inserting an empty one when it is missing.
    std::string& operator[](const std::string& keyword);

    /// Has tells whether `keyword` has been set.
    bool Has(const std::string& keyword) const;

    /// Get gives the value of `keyword`, or the empty text when it is missing.
    std::string Get(const std::string& keyword) const;

    /// Entries gives every keyword and its value, in keyword order.
    const std::map<std::string, std::string>& Entries() const { return m_entries; }

    /// Serialize gives the serialised form described above.
    std::string Serialize() const;

    /// Parse reads a serialised form into `out` (replacing its entries). Returns false, leaving `out`
    /// empty, when the text is not a serialised form (an entry without "=" or ";", a dangling escape).
    static bool Parse(const std::string& text, PlaceInfo& out);

private:
    std::map<std::string, std::string> m_entries;
};

}  // namespace SearchPlugin
