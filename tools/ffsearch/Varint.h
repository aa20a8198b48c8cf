#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ffsearch {

// The index's own records: LEB128 numbers, texts after their length, and NUL-ended texts.

inline void PutVarint(std::string& out, unsigned long long value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

inline void PutText(std::string& out, const std::string& text) {
    PutVarint(out, text.size());
    out += text;
}

// PutCString writes `text`, which holds no NUL, and a NUL after it.
inline void PutCString(std::string& out, const std::string& text) {
    out += text;
    out += '\0';
}

// CVarintReader reads what the Put functions wrote, from bytes it borrows; a read past the end or
// a malformed number leaves it failed, and every read after gives zero or empty.
class CVarintReader final {
public:
    CVarintReader(const void* data, std::size_t size)
        : m_at(static_cast<const char*>(data)), m_end(m_at + (data != nullptr ? size : 0)) {}

    unsigned long long Number() {
        unsigned long long value = 0;
        for (int shift = 0; shift < 64 && !m_failed; shift += 7) {
            if (m_at == m_end) break;
            const unsigned char byte = static_cast<unsigned char>(*m_at++);
            value |= static_cast<unsigned long long>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) return value;
        }
        m_failed = true;
        return 0;
    }

    std::string Text() { return std::string(View()); }

    // View gives the text that PutText wrote, in the borrowed bytes.
    std::string_view View() {
        const unsigned long long size = Number();
        if (m_failed || size > static_cast<unsigned long long>(m_end - m_at)) {
            m_failed = true;
            return {};
        }
        const std::string_view text(m_at, static_cast<std::size_t>(size));
        m_at += size;
        return text;
    }

    // CString gives the NUL-ended text at the reading place, in the borrowed bytes; null on failure.
    const char* CString() {
        const char* start = m_at;
        while (m_at != m_end && *m_at != '\0') ++m_at;
        if (m_failed || m_at == m_end) {
            m_failed = true;
            return nullptr;
        }
        ++m_at;
        return start;
    }

    bool Failed() const { return m_failed; }
    bool AtEnd() const { return !m_failed && m_at == m_end; }

private:
    const char* m_at;
    const char* m_end;
    bool m_failed = false;
};

}  // namespace ffsearch
