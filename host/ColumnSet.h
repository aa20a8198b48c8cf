#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include <ffsearch/host/CaseInsensitive.h>

namespace SearchPlugin {

/// A column is a pair of name and kind: 1 for a property column, 2 for the place-information column.
using CColumn = std::pair<std::string, int>;

/// SColumnComparer orders columns by name alone, ignoring letter case: a lookup of (name, 1) finds a
/// column of the same name whatever its kind, so one set never holds two columns of one name.
struct FFS_PLATFORM_API SColumnComparer {
    /// Tells whether `left`'s name sorts before `right`'s, ignoring ASCII letter case and the kind.
    bool operator()(const CColumn& left, const CColumn& right) const {
        return CompareNoCase(left.first, right.first) < 0;
    }
};

/// CColumnSet is the ordered set of the columns known for one data source.
using CColumnSet = std::set<CColumn, SColumnComparer>;

/// SColumnIteratorComparer orders iterators into one CColumnSet by the columns they point at.
/// REQUIRES: both iterators are dereferenceable.
struct FFS_PLATFORM_API SColumnIteratorComparer {
    /// Tells whether the column `left` points at sorts before the one `right` points at.
    /// Inline, as every cell of a row is placed and found through it.
    bool operator()(const CColumnSet::const_iterator& left, const CColumnSet::const_iterator& right) const {
        return CompareNoCase(left->first, right->first) < 0;
    }
};

/// CRow is one result row: column (an iterator into the data source's column set) to cell text.
using CRow = std::map<CColumnSet::const_iterator, std::string, SColumnIteratorComparer>;

}  // namespace SearchPlugin
