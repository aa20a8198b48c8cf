#pragma once

#include <string>

#include <ffsearch/host/PlatformApi.h>

// CString is the narrow MFC string of the library database boundary: a byte string that may hold no
// NUL (assigning text cuts it at its first NUL, as the C string it came from would).
class FFS_PLATFORM_API CString {
public:
    CString() = default;
    CString(const char* text);         // NOLINT: implicit, as in MFC; null gives the empty string
    CString(const std::string& text);  // NOLINT
    CString& operator=(const char* text);
    CString& operator=(const std::string& text);
    CString& operator+=(const CString& text);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char* GetString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }  // NOLINT: implicit, as in MFC
    const std::string& Str() const { return m_text; }

    // CompareNoCase compares ignoring ASCII letter case: <0, 0 or >0.
    int CompareNoCase(const char* other) const;
    // CollateNoCase compares ignoring letter case by the collation of the global C++ locale.
    int CollateNoCase(const char* other) const;

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_text != b.m_text; }

private:
    std::string m_text;
};
