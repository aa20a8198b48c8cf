/*
 * Orders columns by name without regard to letter case and leaves the pair's second value out, so
 * columns that differ just there count as equal keys.
 */
#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/ColumnSet.h>

namespace SearchPlugin {

bool SColumnComparer::operator()(const CColumn& left, const CColumn& right) const {
    return CompareNoCase(left.first, right.first) < 0;
}

bool SColumnIteratorComparer::operator()(const CColumnSet::const_iterator& left,
                                         const CColumnSet::const_iterator& right) const {
    return CompareNoCase(left->first, right->first) < 0;
}

}  // namespace SearchPlugin
