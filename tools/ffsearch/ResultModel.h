#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/PlaceInfo.h>

namespace ffsearch {

// SCell is one decoded cell: a list of values for a multi-value column, else one value.
struct SCell {
    std::vector<std::string> values;
    bool isList = false;
};

using CCells = std::map<std::string, SCell, SearchPlugin::SCaseInsensitiveComparer>;

// SResultRow is one row as the host shows it: its property cells by column name, and the place
// information decoded from its place-information cell.
struct SResultRow {
    CCells cells;
    bool hasPlaceInfo = false;  // the row had a place-information cell that parsed
    SearchPlugin::PlaceInfo placeInfo;
};

// SBlockStart names the data source whose rows follow and the columns to show, known before its
// first row. `allColumns`: show every column the search finds; `columns` is then empty and the
// columns are known when the data source ends.
struct SBlockStart {
    std::string type;
    std::string name;
    std::vector<std::string> columns;
    bool allColumns = false;
};

// SBlockEnd tells how a data source's search ended: the rows the provider delivered and matched,
// and the columns to show (with all columns: those the search found, in the column set's order).
struct SBlockEnd {
    std::size_t scanned = 0;
    std::size_t matched = 0;
    std::vector<std::string> columns;
};

// IResultWriter receives a search's results as they come: per data source BeginBlock, each
// matching row, EndBlock; Finish once at the end. Writers of the output formats implement it.
class IResultWriter {
public:
    virtual ~IResultWriter() = default;
    virtual void BeginBlock(const SBlockStart& block) = 0;
    virtual void WriteRow(const SResultRow& row) = 0;
    virtual void EndBlock(const SBlockEnd& end) = 0;
    virtual void Finish() = 0;
    // NeedsPlaceInfo tells whether the writer shows the rows' place information, which is then
    // decoded for it.
    virtual bool NeedsPlaceInfo() const { return false; }
    // NeedsColumn tells whether the writer may show cells of the column `name` in the current
    // block; the others are not decoded for it.
    virtual bool NeedsColumn(const std::string& name) const {
        static_cast<void>(name);
        return true;
    }
    // NeedsColumnIn tells what NeedsColumn will tell in the block that `block` starts. It reads
    // nothing that the writer changes, so another thread may ask it while earlier blocks are written.
    virtual bool NeedsColumnIn(const SBlockStart& block, const std::string& name) const {
        static_cast<void>(block);
        static_cast<void>(name);
        return true;
    }
    // WantsRows tells whether the writer takes further rows of the current block; once it says
    // no, the search may stop reading the block's data source and leave the rest unsearched.
    virtual bool WantsRows() const { return true; }
};

}  // namespace ffsearch
