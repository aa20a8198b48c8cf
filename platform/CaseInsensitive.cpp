#include "host/CaseInsensitive.h"

#include "host/ColumnSet.h"

namespace SearchPlugin {
namespace {

inline unsigned char Fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

int CompareNoCase(const std::string& left, const std::string& right) {
    const size_t n = left.size() < right.size() ? left.size() : right.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = Fold(left[i]);
        const unsigned char b = Fold(right[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return left.size() < right.size() ? -1 : (left.size() > right.size() ? 1 : 0);
}

}  // namespace

bool SCaseInsensitiveComparer::operator()(const std::string& left, const std::string& right) const {
    return CompareNoCase(left, right) < 0;
}

bool EqualsNoCase(const std::string& left, const std::string& right) {
    return left.size() == right.size() && CompareNoCase(left, right) == 0;
}

bool SColumnComparer::operator()(const CColumn& left, const CColumn& right) const {
    return CompareNoCase(left.first, right.first) < 0;
}

bool SColumnIteratorComparer::operator()(const CColumnSet::const_iterator& left,
                                         const CColumnSet::const_iterator& right) const {
    return CompareNoCase(left->first, right->first) < 0;
}

}  // namespace SearchPlugin
