#include <ffsearch/host/CaseInsensitive.h>
#include <ffsearch/host/ColumnSet.h>

namespace SearchPlugin {
namespace {

// kFold maps each byte to its ASCII lower-case form; a table keeps the comparison loop free of
// branches on the letter ranges, which matters in the map lookups every provider does.
struct FoldTable {
    unsigned char fold[256];
    constexpr FoldTable() : fold() {
        for (int c = 0; c < 256; ++c)
            fold[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
};
constexpr FoldTable kFold;

int CompareNoCase(const std::string& left, const std::string& right) {
    const size_t n = left.size() < right.size() ? left.size() : right.size();
    const auto* a = reinterpret_cast<const unsigned char*>(left.data());
    const auto* b = reinterpret_cast<const unsigned char*>(right.data());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const unsigned char x = kFold.fold[a[i]];
        const unsigned char y = kFold.fold[b[i]];
        if (x != y) return x < y ? -1 : 1;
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
