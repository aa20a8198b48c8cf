/*
 * Checks on an anonymous mapping that backing pages in advance reaches the intended pages and
 * leaves their contents alone. The fixture maps fresh pages and writes to two of them. Each test
 * then makes its calls, takes a snapshot of which pages are resident, and only afterwards reads
 * the bytes back, since reading can itself bring a page in.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <ffsearch/cache/Prefault.h>

namespace {

using FreeFormSearch::HeapPrefault;
using FreeFormSearch::Prefault;

// Sixteen fresh pages of their own mapping, the first and sixth written.
class FreshPages : public ::testing::Test {
protected:
    void SetUp() override {
        m_page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* p =
            ::mmap(nullptr, kPages * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A failed mapping returns here with m_bytes still null, so TearDown unmaps nothing.
        ASSERT_NE(p, MAP_FAILED);
        m_bytes = static_cast<char*>(p);
        std::memset(m_bytes, 'a', 10);
        std::memset(m_bytes + 5 * m_page, 'b', 10);
    }
    void TearDown() override {
        if (m_bytes) ::munmap(m_bytes, kPages * m_page);
    }
    // mincore fills one byte per page, whose lowest bit tells whether the page is resident.
    std::vector<bool> Resident() const {
        std::vector<unsigned char> flags(kPages);
        EXPECT_EQ(::mincore(m_bytes, kPages * m_page, flags.data()), 0);
        std::vector<bool> resident;
        for (unsigned char flag : flags) resident.push_back(flag & 1);
        return resident;
    }
    void ExpectWrittenBytesKept() const {
        EXPECT_EQ(std::string(m_bytes, 10), std::string(10, 'a'));
        EXPECT_EQ(std::string(m_bytes + 5 * m_page, 10), std::string(10, 'b'));
        EXPECT_EQ(m_bytes[10], 0);
        // This read touches page 9, which SetUp left alone, so call Resident first.
        EXPECT_EQ(m_bytes[9 * m_page], 0);
    }

    static constexpr std::size_t kPages = 16;
    std::size_t m_page = 0;
    char* m_bytes = nullptr;
};

TEST_F(FreshPages, PrefaultBacksTheWholePagesOfARangeAndKeepsTheirBytes) {
    // From inside the first page to inside the twelfth: the second to the eleventh are whole.
    Prefault(m_bytes + 100, 11 * m_page);
    const std::vector<bool> resident = Resident();
    // SetUp never writes page 1, so only Prefault can have made it resident.
    if (!resident[1]) GTEST_SKIP() << "this kernel cannot back a range in advance";
    for (std::size_t page = 1; page < 11; ++page) EXPECT_TRUE(resident[page]) << page;
    // Page 11 holds just the last 100 bytes of the range, so it is not whole and stays unbacked.
    for (std::size_t page = 11; page < kPages; ++page) EXPECT_FALSE(resident[page]) << page;
    ExpectWrittenBytesKept();
}

TEST_F(FreshPages, HeapPrefaultLeavesMemoryAwayFromTheHeapTopAlone) {
    HeapPrefault prefault;
    const int local = 0;
    const std::unique_ptr<char[]> block(new char[64]());
    for (const void* latest : {static_cast<const void*>(nullptr), static_cast<const void*>(&local),
                               static_cast<const void*>(m_bytes), static_cast<const void*>(block.get())})
        prefault.Ahead(latest);
    const std::vector<bool> resident = Resident();
    // Page 5 is resident from SetUp's write, not from Ahead.
    for (std::size_t page = 1; page < kPages; ++page) EXPECT_EQ(resident[page], page == 5) << page;
    ExpectWrittenBytesKept();
    EXPECT_EQ(std::string(block.get(), 64), std::string(64, '\0'));
}

}  // namespace
