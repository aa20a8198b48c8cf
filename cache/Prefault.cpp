#include <cstdint>

#include <ffsearch/cache/Prefault.h>

#if defined(__linux__) && defined(__GLIBC__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace FreeFormSearch {

#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
namespace {

std::uintptr_t PageSize() {
    static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Backs the whole pages of the addresses [begin, end): MADV_POPULATE_WRITE faults them in as
// writes would, without writing. False when the system refuses.
bool Populate(std::uintptr_t begin, std::uintptr_t end) {
    const std::uintptr_t page = PageSize();
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = end & ~(page - 1);
    if (first >= last) return true;
    return ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
}

}  // namespace

void Prefault(void* begin, std::size_t bytes) {
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    if (begin) Populate(first, first + bytes);
}

void HeapPrefault::Ahead(const void* latest) {
    // The library grows its main heap by about 128 KiB beyond a request; farther than this from the
    // break, a block is not at the heap's top.
    constexpr std::uintptr_t kMostAhead = std::uintptr_t{4} << 20;
    if (m_off || !latest) return;
    void* const brk = ::sbrk(0);
    if (brk == reinterpret_cast<void*>(-1)) return;
    const auto top = reinterpret_cast<std::uintptr_t>(brk);
    // The block's own page is touched already.
    const auto block = reinterpret_cast<std::uintptr_t>(latest) + 1;
    if (block > top || top - block > kMostAhead) return;
    if (m_backed > top) m_backed = 0;  // the heap shrank meanwhile
    const std::uintptr_t begin = block > m_backed ? block : m_backed;
    // The kernel maps the heap to the end of the break's page.
    const std::uintptr_t end = top + PageSize() - 1;
    if (begin >= end) return;
    if (!Populate(begin, end)) {
        m_off = true;
        return;
    }
    m_backed = top;
}
#else
void Prefault(void*, std::size_t) {}
void HeapPrefault::Ahead(const void*) {}
#endif

}  // namespace FreeFormSearch
