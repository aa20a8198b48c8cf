// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace FreeFormSearch {

/// SymbolRows holds the rows of one symbol search compactly: each row is a run of cells packed into
/// large blocks, a cell being a column number, a length and the text bytes, with no allocation of
/// its own. A cell may instead take the string its text lies in (Cell::source), so that a large
/// text is never copied: the reader can move it on. Rows are read back in the order they were
/// added, one after the other, through a Position. Column numbers mean whatever the owner makes of
/// them. Not thread-safe; owned by one search.
class SymbolRows {
public:
    /// Cell is one cell of a row being added: its column number and its text (not owned).
    struct Cell {
        /// The owner's number of the cell's column.
        std::uint32_t column;
        /// The cell's bytes; need not end with a NUL.
        const char* text;
        /// The number of bytes at `text`.
        std::size_t size;
        /// Adding: when set, `text` lies inside this string, which the rows take (cut to the text)
        /// instead of copying the text; at most one cell of a row per string. Reading: the string
        /// that holds the text, which the reader may move from, as each row is read once.
        std::string* source = nullptr;
    };

    /// Position names a row to read, or the end; Begin(), End() and Read() give them. A Position
    /// stays valid until Clear().
    struct Position {
        /// The block that holds the row.
        std::size_t block = 0;
        /// Where in the block the row begins.
        std::size_t offset = 0;
    };

    SymbolRows() = default;
    SymbolRows(const SymbolRows&) = delete;
    SymbolRows& operator=(const SymbolRows&) = delete;

    /// Add appends a row of `count` cells; the texts are copied, or taken where a cell has a source.
    void Add(const Cell* cells, std::size_t count);

    /// Begin gives the position of the first row (AtEnd when there is none).
    Position Begin() const { return Position(); }
    /// AtEnd tells whether `position` is past the last row.
    bool AtEnd(const Position& position) const { return position.block >= m_blocks.size(); }

    /// Read calls `visit(column, text, size, source)` for each cell of the row at `position`, in the
    /// order the cells were added (`source` as Cell says), and gives the position of the next row.
    /// REQUIRES: !AtEnd(position).
    template <typename Visit>
    Position Read(Position position, Visit&& visit);

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t used;
    };

    static constexpr std::size_t kBlockSize = 1 << 18;

    static std::size_t ReadNumber(const char*& at);
    static char* WriteNumber(char* at, std::size_t number);

    std::vector<Block> m_blocks;
    std::size_t m_capacity = 0;  ///< bytes of the last block
    /// The texts that cells took, by number.
    std::vector<std::string> m_taken;
};

// A cell is stored as its column number, then its size shifted left by one, with the low bit set
// when the text is a taken string, whose number follows instead of the bytes.
template <typename Visit>
SymbolRows::Position SymbolRows::Read(Position position, Visit&& visit) {
    const Block& block = m_blocks[position.block];
    const char* at = block.bytes.get() + position.offset;
    for (std::size_t cells = ReadNumber(at); cells > 0; --cells) {
        const auto column = static_cast<std::uint32_t>(ReadNumber(at));
        const std::size_t size = ReadNumber(at);
        if ((size & 1) != 0) {
            std::string* source = &m_taken[ReadNumber(at)];
            visit(column, source->data(), size >> 1, source);
        } else {
            visit(column, at, size >> 1, nullptr);
            at += size >> 1;
        }
    }
    position.offset = static_cast<std::size_t>(at - block.bytes.get());
    if (position.offset == block.used) {
        ++position.block;
        position.offset = 0;
    }
    return position;
}

inline std::size_t SymbolRows::ReadNumber(const char*& at) {
    std::size_t number = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        number |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (byte < 0x80) return number;
    }
}

}  // namespace FreeFormSearch
