#pragma once

#include <string>

#include <ffsearch/host/PlatformApi.h>

/// CString is the narrow MFC string of the library database boundary: a byte string that may hold no
/// NUL (assigning text cuts it at its first NUL, as the C string it came from would).
class FFS_PLATFORM_API CString {
public:
    /// Makes the empty string.
    CString() = default;
    /// Makes a copy of `text`; null gives the empty string. Implicit, as in MFC.
    CString(const char* text);  // NOLINT: implicit, as in MFC; null gives the empty string
    /// Makes a copy of `text` up to its first NUL. Implicit, as in MFC.
    CString(const std::string& text);  // NOLINT
    /// Replaces the text by `text`; null gives the empty string.
    CString& operator=(const char* text);
    /// Replaces the text by `text` up to its first NUL.
    CString& operator=(const std::string& text);
    /// SetString replaces the text by the `length` bytes at `text` up to the first NUL among them.
    void SetString(const char* text, int length);
    /// Appends `text`.
    CString& operator+=(const CString& text);

    /// GetLength gives the number of bytes.
    int GetLength() const { return static_cast<int>(m_text.size()); }
    /// IsEmpty tells whether the text is empty.
    bool IsEmpty() const { return m_text.empty(); }
    /// Empty makes the text empty.
    void Empty() { m_text.clear(); }
    /// GetString gives the text, valid until the string changes.
    const char* GetString() const { return m_text.c_str(); }
    /// Gives the text, valid until the string changes. Implicit, as in MFC.
    operator const char*() const { return m_text.c_str(); }  // NOLINT: implicit, as in MFC
    /// Str gives the text as a std::string.
    const std::string& Str() const { return m_text; }

    /// CompareNoCase compares ignoring ASCII letter case: <0, 0 or >0.
    int CompareNoCase(const char* other) const;
    /// CollateNoCase compares ignoring letter case by the collation of the global C++ locale.
    int CollateNoCase(const char* other) const;

    /// Tells whether both texts are equal, byte for byte.
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    /// Tells whether the texts differ.
    friend bool operator!=(const CString& a, const CString& b) { return a.m_text != b.m_text; }

private:
    std::string m_text;
};
