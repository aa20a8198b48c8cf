#include "tools/ffsearch/TextMatcher.h"

namespace ffsearch {
namespace {

// Folds A-Z only, like the host's case-insensitive name comparison, so no locale changes a match.
std::string Fold(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

CTextMatcher::CTextMatcher(const std::vector<std::string>& words) {
    for (const std::string& word : words)
        if (!word.empty()) m_words.push_back(Fold(word));
}

bool CTextMatcher::Matches(const CCells& cells, const SearchPlugin::CNameSet& searchedColumns) const {
    if (m_words.empty()) return true;
    std::vector<std::string> haystack;
    for (const std::string& column : searchedColumns) {
        const auto it = cells.find(column);
        if (it == cells.end()) continue;
        for (const std::string& value : it->second.values) haystack.push_back(Fold(value));
    }
    for (const std::string& word : m_words) {
        bool found = false;
        for (const std::string& value : haystack) {
            if (value.find(word) != std::string::npos) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace ffsearch
