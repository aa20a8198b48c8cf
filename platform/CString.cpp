#include <strings.h>

#include <cstring>
#include <locale>
#include <string>

#include <ffsearch/host/mfc/CString.h>

namespace {

std::string UntilNul(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace

CString::CString(const char* text) : m_text(text == nullptr ? "" : text) {}
CString::CString(const std::string& text) : m_text(UntilNul(text)) {}

CString& CString::operator=(const char* text) {
    m_text = text == nullptr ? "" : text;
    return *this;
}

CString& CString::operator=(const std::string& text) {
    // One copy, into the room the string already has.
    m_text.assign(text, 0, text.find('\0'));
    return *this;
}

void CString::SetString(const char* text, int length) {
    m_text.clear();
    if (text == nullptr || length <= 0) return;
    const void* nul = std::memchr(text, '\0', static_cast<size_t>(length));
    // Into the room the string already has; append skips the overlap checks of assign.
    m_text.append(text, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text)
                                       : static_cast<size_t>(length));
}

CString& CString::operator+=(const CString& text) {
    m_text += text.m_text;
    return *this;
}

int CString::CompareNoCase(const char* other) const {
    return ::strcasecmp(m_text.c_str(), other ? other : "");
}

int CString::CollateNoCase(const char* other) const {
    const std::locale locale;
    const char* const b = other ? other : "";
    if (locale == std::locale::classic()) {
        // The classic locale folds ASCII letters only and collates by unsigned byte value, as
        // strcmp does: compare in place, without folded copies.
        const auto* x = reinterpret_cast<const unsigned char*>(m_text.c_str());
        const auto* y = reinterpret_cast<const unsigned char*>(b);
        for (;; ++x, ++y) {
            const int p = *x >= 'A' && *x <= 'Z' ? *x - 'A' + 'a' : *x;
            const int q = *y >= 'A' && *y <= 'Z' ? *y - 'A' + 'a' : *y;
            if (p != q) return p < q ? -1 : 1;
            if (p == 0) return 0;
        }
    }
    // Fold both texts to lower case in the global locale, then collate them.
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    std::string a = m_text;
    std::string c = b;
    ctype.tolower(&a[0], &a[0] + a.size());
    ctype.tolower(&c[0], &c[0] + c.size());
    return std::use_facet<std::collate<char>>(locale).compare(a.data(), a.data() + a.size(), c.data(),
                                                              c.data() + c.size());
}
