#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ffsearch {

// CRowSpool keeps rows, each a number (the index of its data source, say) and its cells (a number,
// the column's index say, and a text), in an unlinked temporary file until they can be written, so
// that memory does not grow with them. The file is made in the folder that TMPDIR names (else
// /tmp) at the first row; a failure throws std::runtime_error naming the folder and `purpose`.
// One thread at a time.
class CRowSpool final {
public:
    using CCells = std::vector<std::pair<std::size_t, std::string_view>>;

    explicit CRowSpool(std::string purpose = "the rows that wait for their columns")
        : m_purpose(std::move(purpose)) {}
    CRowSpool(const CRowSpool&) = delete;
    CRowSpool& operator=(const CRowSpool&) = delete;
    ~CRowSpool();

    // Open makes the file now, which the first Add does otherwise.
    void Open();
    void Add(std::size_t source, const CCells& cells);

    // ForEach hands each row to `visit(source, cells)` in the order they were added; the texts
    // last until the next row. It may be called more than once.
    template <class Visit>
    void ForEach(Visit visit) {
        if (m_file == nullptr) return;
        Rewind();
        CCells cells;
        for (std::size_t source; Next(source, cells);) visit(source, cells);
        Wind();
    }

private:
    void Rewind();
    bool Next(std::size_t& source, CCells& cells);
    void Wind();
    [[noreturn]] void Fail(const std::string& what, bool systemError = true) const;
    void Put(std::uint64_t value) { m_record.append(reinterpret_cast<const char*>(&value), sizeof value); }
    std::size_t Take(std::size_t& at) const;

    std::string m_purpose;
    std::FILE* m_file = nullptr;
    std::string m_folder;
    std::string m_record;
};

}  // namespace ffsearch
