// Private header of ffsearch: not installed; only the library's sources and tests include it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace FreeFormSearch {

// Prefault backs the whole pages of [begin, begin + bytes), memory the caller owns, with one system
// call, so that first touches take no page fault each; contents do not change. A first touch costs
// a fault a page, several microseconds on a virtual machine, which is a large part of filling a
// fresh table. Does nothing where the system cannot do it.
void Prefault(void* begin, std::size_t bytes);

// HeapPrefault does the same for the top of the C library's main heap while a run of small
// allocations grows it: Ahead, called every few dozen allocations with the latest one, backs the
// pages from above it up to the program break, which the library moves a little ahead of its
// allocations. It acts only when that block lies within a few MiB below the break, so it never
// reaches far past what is being allocated, and is a no-op for blocks of other allocators, other
// arenas or an older kernel. Not thread-safe.
class HeapPrefault {
public:
    void Ahead(const void* latest);

private:
    std::uintptr_t m_backed = 0;  // the heap below this address is backed already
    bool m_off = false;           // set once the system refuses
};

}  // namespace FreeFormSearch
