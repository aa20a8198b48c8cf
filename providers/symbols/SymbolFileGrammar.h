// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once
// The one grammar of symbol files, for the symbol provider and `check`.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <locale>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace FreeFormSearch {
namespace SymbolFile {

// kMaxFileSize is the largest symbol file that is read, in bytes. A larger one gives no row; its
// reader says so naming the file. It bounds what one file (and so one line) may cost in memory.
constexpr std::int64_t kMaxFileSize = std::int64_t{256} << 20;
// kTooLarge says why such a file is not read.
constexpr const char* kTooLarge = "the symbol file is larger than 256 MiB, the most that is read";

inline bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// Trimmed gives `text` without the white space of `ctype` at both ends. Symbol files are trimmed
// with the white space of the global locale (TrimmingType).
inline std::string_view Trimmed(std::string_view text, const std::ctype<char>& ctype) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && ctype.is(std::ctype_base::space, text[first])) ++first;
    while (last > first && ctype.is(std::ctype_base::space, text[last - 1])) --last;
    return text.substr(first, last - first);
}

// BreakFinder gives the CR, LF and NUL bytes of buffer[0..size] one after the other. It keeps the
// marks of the sixteen bytes it looked at last, so the short lines of a symbol file cost at most one
// load each. REQUIRES: buffer[size] is NUL, and each position asked for lies past every byte changed
// since the call before.
class BreakFinder {
public:
    BreakFinder(const char* buffer, long size) : m_buffer(buffer), m_size(size) {}

    // Next gives the first position from `i` on that holds a CR, LF or NUL byte. REQUIRES: i <= size.
    long Next(long i) {
#if defined(__SSE2__)
        if (i >= m_base && i < m_base + 16) {
            const unsigned marks = m_marks >> (i - m_base);
            if (marks != 0) return i + __builtin_ctz(marks);
            i = m_base + 16;
        }
        // Sixteen bytes at a time while they lie inside the buffer.
        const __m128i lineFeeds = _mm_set1_epi8('\n');
        const __m128i returns = _mm_set1_epi8('\r');
        const __m128i zeros = _mm_setzero_si128();
        for (; i + 16 <= m_size + 1; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_buffer + i));
            const __m128i breaks =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeeds), _mm_cmpeq_epi8(bytes, returns)),
                             _mm_cmpeq_epi8(bytes, zeros));
            m_base = i;
            m_marks = static_cast<unsigned>(_mm_movemask_epi8(breaks));
            if (m_marks != 0) return i + __builtin_ctz(m_marks);
        }
#endif
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // Eight bytes at a time while they lie inside the buffer. ZeroBytes marks exactly the zero
        // bytes of a word with their high bit, so the first mark is the first break.
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7full;
        const auto zeroBytes = [](std::uint64_t v) { return ~(((v & kLows) + kLows) | v | kLows); };
        for (; i + 8 <= m_size + 1; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, m_buffer + i, sizeof(word));
            const std::uint64_t marks =
                zeroBytes(word) | zeroBytes(word ^ (kOnes * '\n')) | zeroBytes(word ^ (kOnes * '\r'));
            if (marks != 0) return i + __builtin_ctzll(marks) / 8;
        }
#endif
        while (m_buffer[i] != '\0' && !IsLineBreak(m_buffer[i])) ++i;
        return i;
    }

private:
    const char* m_buffer;
    long m_size;
    long m_base = -32;     // where the marked sixteen bytes begin; none are marked at first
    unsigned m_marks = 0;  // bit k set: m_buffer[m_base + k] is a break
};

// Line is one logical line of a file as it stands in the file's bytes: [begin, end) of the buffer,
// continuations included. A line ends at a run of CR and LF bytes that no "+" follows, at a NUL, or
// at the end; `continued` tells that it holds continuations (a CR/LF run and the "+" after it).
struct Line {
    long begin;
    long end;
    bool continued;
};

// LineEnd completes `line`, which begins at line.begin, and gives where the next line begins.
inline long LineEnd(const char* buffer, BreakFinder& breaks, Line& line) {
    line.continued = false;
    long end = breaks.Next(line.begin);
    for (;;) {
        if (buffer[end] == '\0') {  // a NUL is never continued
            line.end = end;
            return end + 1;
        }
        long runEnd = end;
        while (IsLineBreak(buffer[runEnd])) ++runEnd;
        if (buffer[runEnd] != '+') {
            // The rest of the run holds only empty lines.
            line.end = end;
            return runEnd;
        }
        line.continued = true;
        end = breaks.Next(runEnd + 1);
    }
}

// ForEachLine calls visit(line) for each non-empty logical line of buffer[0..size), in order.
// REQUIRES: buffer[size] is NUL.
template <typename Visit>
void ForEachLine(const char* buffer, long size, Visit&& visit) {
    BreakFinder breaks(buffer, size);
    for (long start = 0; start <= size;) {
        Line line{start, start, false};
        start = LineEnd(buffer, breaks, line);
        if (line.end > line.begin || line.continued) visit(line);
    }
}

// NextPropertyStart gives the first position from `from` on where a line begins with "U ", or
// `size` when none does. A "U" right after a CR, LF or NUL byte, or at the start, always begins a
// logical line, as only a "+" continues one; so the lines between need no cutting.
// REQUIRES: buffer[size] is NUL and from <= size.
inline long NextPropertyStart(const char* buffer, long from, long size) {
    while (from < size) {
        const void* found = std::memchr(buffer + from, 'U', static_cast<std::size_t>(size - from));
        if (found == nullptr) break;
        const long at = static_cast<const char*>(found) - buffer;
        if (buffer[at + 1] == ' ' && (at == 0 || buffer[at - 1] == '\0' || IsLineBreak(buffer[at - 1])))
            return at;
        from = at + 1;
    }
    return size;
}

// ForEachPropertyLine is ForEachLine for the lines that begin with "U " only: the others are
// stepped over without being cut. REQUIRES: buffer[size] is NUL.
template <typename Visit>
void ForEachPropertyLine(const char* buffer, long size, Visit&& visit) {
    BreakFinder breaks(buffer, size);
    for (long start = NextPropertyStart(buffer, 0, size); start < size;) {
        Line line{start, start, false};
        const long next = LineEnd(buffer, breaks, line);
        visit(line);
        if (line.end >= size) break;
        // Property lines mostly stand together: the line right after is tried before any search.
        start = buffer[next] == 'U' && buffer[next + 1] == ' ' ? next : NextPropertyStart(buffer, next, size);
    }
}

// SeventhSpace gives the position of the seventh space of `line`, or npos when it has fewer.
inline std::size_t SeventhSpace(std::string_view line) {
#if defined(__SSE2__)
    // The fields before the property text are short: the first 32 bytes mostly hold all seven.
    if (line.size() >= 32) {
        const __m128i spaces = _mm_set1_epi8(' ');
        const auto low = reinterpret_cast<const __m128i*>(line.data());
        std::uint32_t marks =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(low), spaces))) |
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(low + 1), spaces)))
                << 16;
        for (int k = 0; k < 6; ++k) marks &= marks - 1;  // drops the first six
        if (marks != 0) return static_cast<std::size_t>(__builtin_ctz(marks));
    }
#endif
    int spaces = 0;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == ' ' && ++spaces == 7) return i;
    return std::string_view::npos;
}

// PropertyTextOf gives, in `text`, what follows the seventh space of a property line ("U", a space,
// six fields each ended by a space), and whether `line` is one. The fields are not read. The line
// may stand as in the file or with its continuations as LF bytes: neither holds a space.
inline bool PropertyTextOf(std::string_view line, std::string_view& text) {
    if (line.size() < 2 || line[0] != 'U' || line[1] != ' ') return false;
    const std::size_t seventh = SeventhSpace(line);
    if (seventh == std::string_view::npos) return false;
    text = line.substr(seventh + 1);
    return true;
}

// JoinContinuations joins text[0..size) in place as it stands in the file: each CR/LF run and the
// "+" after it go. Gives the length left. REQUIRES: every CR/LF run in the text is followed by "+".
inline std::size_t JoinContinuations(char* text, std::size_t size) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size;) {
        if (!IsLineBreak(text[i])) {
            text[kept++] = text[i++];
            continue;
        }
        while (i < size && IsLineBreak(text[i])) ++i;
        ++i;  // the "+"
    }
    return kept;
}

// RemoveLineFeeds drops the LF bytes that stand in for continuations in the text a line reader is
// handed, in place, and gives the length left.
inline std::size_t RemoveLineFeeds(char* text, std::size_t size) {
    return static_cast<std::size_t>(std::remove(text, text + size, '\n') - text);
}

// AssignLineFeedForm makes `out` the text of `line` that a line reader is handed: each byte of a
// continuation's CR/LF run and its "+" stand as one LF byte.
inline void AssignLineFeedForm(std::string& out, const char* buffer, const Line& line) {
    out.assign(buffer + line.begin, static_cast<std::size_t>(line.end - line.begin));
    if (!line.continued) return;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!IsLineBreak(out[i])) continue;
        while (i < out.size() && IsLineBreak(out[i])) out[i++] = '\n';
        if (i < out.size()) out[i] = '\n';  // the "+"
    }
}

// Property is a property's name and value, trimmed.
struct Property {
    std::string_view name;
    std::string_view value;
};

// SplitProperty splits a property text (continuations joined) at its first "=": the name before
// it, the value after it, further "=" included; without one, all is the name and the value is
// empty. Both are trimmed of the white space of `ctype`.
inline Property SplitProperty(std::string_view text, const std::ctype<char>& ctype) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return Property{Trimmed(text, ctype), std::string_view()};
    return Property{Trimmed(text.substr(0, equals), ctype), Trimmed(text.substr(equals + 1), ctype)};
}

// TrimmingType gives the character classes that trim names and values: those of the global locale
// as it is now. The facet lives as long as `locale`, which the caller keeps.
inline const std::ctype<char>& TrimmingType(std::locale& locale) {
    locale = std::locale();
    return std::use_facet<std::ctype<char>>(locale);
}

}  // namespace SymbolFile
}  // namespace FreeFormSearch
