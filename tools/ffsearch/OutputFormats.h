#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ffsearch/Options.h"
#include "tools/ffsearch/ResultModel.h"

namespace ffsearch {

// STableLayout says how tables are drawn: cells cut to `maxWidth` terminal columns with "...";
// when `terminalWidth` is not 0 the widest columns are narrowed further until a line fits it;
// `header` false leaves out the column names (and the rule under them). `toTerminal` says that the
// output goes to a terminal, where CSV too passes its text through TerminalText.
struct STableLayout {
    std::size_t maxWidth = 40;
    std::size_t terminalWidth = 0;
    bool header = true;
    bool toTerminal = false;
};

// kTableSampleRows is the number of a data source's first rows from which a table sizes its
// columns before it writes them; the rows after them are written as they come.
constexpr std::size_t kTableSampleRows = 200;

// CheckWritten throws std::runtime_error("cannot write to standard output") once `out` has failed
// (a full disk, a pipe whose reader left): the run then ends at once, as no row could reach anyone.
void CheckWritten(const std::ostream& out);

// WriteAligned writes `lines` as an aligned table, each line prefixed by `indent`: cells padded to
// their column's width and two blanks apart, no blanks at a line's end. lines[0] holds the column
// names (left out without a header, followed by a rule of dashes when `rule`). Cells pass through
// Printable and are cut as `layout` says.
void WriteAligned(const std::vector<std::vector<std::string>>& lines, const std::string& indent, bool rule,
                  const STableLayout& layout, std::ostream& out);

// MakeResultWriter gives the writer of a search's results in `format`. Each shows, per row, the
// block's columns; a cell that the row lacks is empty (null in JSON).
//
// Table: per data source with matching rows, a title line "TYPE:NAME: M of N rows", the aligned
// column names, a rule and the rows; then one summary line. The columns are sized from the first
// kTableSampleRows rows; a data source with more rows gets the title "TYPE:NAME" before its rows,
// which are then written as they come, cut to those widths, and the line "TYPE:NAME: M of N rows"
// after them. With all columns the columns are known only when the data source ends: its rows wait
// in a temporary file (not in memory) and are sized from all of them. List values are joined with
// ", ". For people; the other formats carry every cell whole.
//
// Csv: RFC 4180 fields; one header line "Data Source Type,Data Source," and `csvColumns`, the
// union of every data source's columns known before the search; list values joined with "; ".
// Rows are written as they come. With all columns the header can only be known at the end, so
// the rows wait until then in a temporary file.
//
// Temporary files are made in the folder that TMPDIR names (else /tmp) and unlinked at once; one
// that cannot be made or written ends the search with an error naming the folder.
//
// Json: an array with one object per row on a line of its own; JsonLines: the same objects, one a
// line, no array:
//   {"type": T, "dataSource": N, "cells": {COLUMN: "text" or [values], ...}, "placeInfo": {...}}
// With all columns "cells" holds the cells that the row has. "placeInfo" is null for a row without
// a readable place-information cell. Invalid UTF-8 bytes are written as U+FFFD, so the output is
// always valid JSON; control and bidirectional control characters are escaped (\uXXXX).
//
// Rows written as they come reach `out` within a tenth of a second (the writer flushes). Every
// writer calls CheckWritten after each row it writes.
std::unique_ptr<IResultWriter> MakeResultWriter(EFormat format, std::ostream& out, const STableLayout& layout,
                                                const std::vector<std::string>& csvColumns);

// WriteJsonObjects writes JSON `objects`, one a line: as one array (Json) or bare (JsonLines).
void WriteJsonObjects(const std::vector<std::string>& objects, EFormat format, std::ostream& out);

// JsonString gives `text` as a JSON string literal, quotes included; AppendJsonString appends it.
std::string JsonString(const std::string& text);
void AppendJsonString(std::string& out, std::string_view text);

// CsvField gives `text` as one CSV field, quoted where it must be (through TerminalText when
// `toTerminal`); AppendCsvField appends it.
std::string CsvField(const std::string& text, bool toTerminal = false);
void AppendCsvField(std::string& out, std::string_view text);

}  // namespace ffsearch
