#include <strings.h>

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

CString& CString::operator+=(const CString& text) {
    m_text += text.m_text;
    return *this;
}

int CString::CompareNoCase(const char* other) const {
    return ::strcasecmp(m_text.c_str(), other ? other : "");
}

int CString::CollateNoCase(const char* other) const {
    // Fold both texts to lower case in the global locale, then collate them.
    const std::locale locale;
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    std::string a = m_text;
    std::string b = other ? other : "";
    ctype.tolower(&a[0], &a[0] + a.size());
    ctype.tolower(&b[0], &b[0] + b.size());
    const int result = std::use_facet<std::collate<char>>(locale).compare(a.data(), a.data() + a.size(),
                                                                          b.data(), b.data() + b.size());
    return result;
}
