#include <algorithm>
#include <cstring>

#include <ffsearch/providers/symbols/SymbolRows.h>

namespace FreeFormSearch {

namespace {

std::size_t NumberSize(std::size_t number) {
    std::size_t bytes = 1;
    while (number >= 0x80) {
        number >>= 7;
        ++bytes;
    }
    return bytes;
}

}  // namespace

void SymbolRows::Add(const Cell* cells, std::size_t count) {
    // A bound from the longest form of each number settles most rows; the exact size is measured only
    // when the bound does not fit the last block.
    constexpr std::size_t kMaxNumberSize = (sizeof(std::size_t) * 8 + 6) / 7;
    std::size_t need = kMaxNumberSize * (1 + 3 * count);
    bool takes = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (cells[i].source == nullptr)
            need += cells[i].size;
        else
            takes = true;
    }
    if (m_blocks.empty() || m_capacity - m_blocks.back().used < need) {
        need = NumberSize(count);
        std::size_t taken = m_taken.size();
        for (std::size_t i = 0; i < count; ++i) {
            need += NumberSize(cells[i].column) + NumberSize(cells[i].size << 1);
            need += cells[i].source == nullptr ? cells[i].size : NumberSize(taken++);
        }
    }

    // A row never spans two blocks, so that reading it is one walk over contiguous bytes; a row
    // larger than a block gets a block of its own size.
    if (m_blocks.empty() || m_capacity - m_blocks.back().used < need) {
        m_capacity = std::max(kBlockSize, need);
        m_blocks.push_back(Block{std::unique_ptr<char[]>(new char[m_capacity]), 0});
    }
    Block& block = m_blocks.back();
    char* at = WriteNumber(block.bytes.get() + block.used, count);
    std::size_t taken = m_taken.size();
    for (std::size_t i = 0; i < count; ++i) {
        at = WriteNumber(at, cells[i].column);
        if (cells[i].source != nullptr) {
            at = WriteNumber(at, (cells[i].size << 1) | 1);
            at = WriteNumber(at, taken++);
            continue;
        }
        at = WriteNumber(at, cells[i].size << 1);
        if (cells[i].size > 0) std::memcpy(at, cells[i].text, cells[i].size);
        at += cells[i].size;
    }
    block.used = static_cast<std::size_t>(at - block.bytes.get());

    // The other cells' texts, which may lie in the same strings, are copied by now.
    if (!takes) return;
    m_taken.reserve(taken);
    for (std::size_t i = 0; i < count; ++i) {
        if (cells[i].source == nullptr) continue;
        const auto offset = static_cast<std::size_t>(cells[i].text - cells[i].source->data());
        std::string text = std::move(*cells[i].source);
        text.erase(0, offset);
        text.resize(cells[i].size);
        m_taken.push_back(std::move(text));
    }
}

char* SymbolRows::WriteNumber(char* at, std::size_t number) {
    while (number >= 0x80) {
        *at++ = static_cast<char>((number & 0x7f) | 0x80);
        number >>= 7;
    }
    *at++ = static_cast<char>(number);
    return at;
}

}  // namespace FreeFormSearch
