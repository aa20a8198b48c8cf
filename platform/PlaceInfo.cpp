/*
 * Keeps keyword and value texts and converts them to and from one line of the form keyword=value;
 * with a backslash before special characters. Serialize escapes both sides of each entry, and
 * Parse undoes this by reading alternately up to '=' and up to ';', so separators inside a text
 * never split it.
 */
#include <ffsearch/host/PlaceInfo.h>

namespace SearchPlugin {
namespace {

// Line breaks and NUL become letters or a digit after the backslash: "a=b" turns into "a\=b", and
// a newline into the two characters "\n".
void AppendEscaped(std::string& out, const std::string& text) {
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '=':
                out += "\\=";
                break;
            case ';':
                out += "\\;";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
        }
    }
}

// ReadUntil reads escaped text from `pos` up to the unescaped `stop`, leaving `pos` after it.
bool ReadUntil(const std::string& text, size_t& pos, char stop, std::string& out) {
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == stop) return true;
        if (c == '=' || c == ';') return false;  // the other separator, unescaped
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the very end has nothing to escape, so the text is malformed.
        if (pos >= text.size()) return false;
        const char e = text[pos++];
        switch (e) {
            case '\\':
            case '=':
            case ';':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case '0':
                out += '\0';
                break;
            default:
                return false;
        }
    }
    return false;
}

}  // namespace

std::string& PlaceInfo::operator[](const std::string& keyword) {
    // Looking up an absent keyword adds it with an empty value, after which Has reports it.
    return m_entries[keyword];
}

bool PlaceInfo::Has(const std::string& keyword) const {
    return m_entries.count(keyword) != 0;
}

std::string PlaceInfo::Get(const std::string& keyword) const {
    const auto it = m_entries.find(keyword);
    return it == m_entries.end() ? std::string() : it->second;
}

std::string PlaceInfo::Serialize() const {
    std::string out;
    for (const auto& entry : m_entries) {
        AppendEscaped(out, entry.first);
        out += '=';
        AppendEscaped(out, entry.second);
        out += ';';
    }
    return out;
}

bool PlaceInfo::Parse(const std::string& text, PlaceInfo& out) {
    out.m_entries.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        std::string keyword;
        std::string value;
        if (!ReadUntil(text, pos, '=', keyword) || !ReadUntil(text, pos, ';', value)) {
            // Entries read before the fault are dropped too, so a failed parse leaves nothing
            // behind.
            out.m_entries.clear();
            return false;
        }
        // A repeated keyword keeps its last value: "a=1;a=2;" gives a=2.
        out.m_entries[keyword] = value;
    }
    return true;
}

}  // namespace SearchPlugin
