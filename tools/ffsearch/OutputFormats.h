#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/ffsearch/ResultModel.h"

namespace ffsearch {

// The three output formats of a search. Each shows, per row, the block's columns; a cell that the
// row lacks is empty (null in JSON).
//
// WriteTable: per data source with matching rows, a title line "TYPE:NAME: M of N rows", the
// aligned column names, a rule and the rows; then one summary line. List values are joined with
// ", ", control characters shown as blanks, and cells longer than kTableCellWidth code points cut
// with "...". For people; CSV and JSON carry every cell whole.
void WriteTable(const std::vector<SResultBlock>& blocks, std::ostream& out);
constexpr std::size_t kTableCellWidth = 40;

// WriteCsv: RFC 4180 fields, one header line "Data Source Type,Data Source," and the union of the blocks'
// columns in order of first appearance; list values joined with "; ".
void WriteCsv(const std::vector<SResultBlock>& blocks, std::ostream& out);

// WriteJson: an array with one object per row on a line of its own:
//   {"type": T, "dataSource": N, "cells": {COLUMN: "text" or [values], ...}, "placeInfo": {...}}
// "placeInfo" is null for a row without a readable place-information cell. Invalid UTF-8 bytes
// are written as U+FFFD, so the output is always valid JSON.
void WriteJson(const std::vector<SResultBlock>& blocks, std::ostream& out);

// JsonString gives `text` as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace ffsearch
