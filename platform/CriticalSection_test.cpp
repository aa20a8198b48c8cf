#include <gtest/gtest.h>

#include <future>

#include "testsupport/TempDir.h"
#include <ffsearch/host/win/CriticalSection.h>
#include <ffsearch/host/win/FileTime.h>

namespace {

TEST(CriticalSectionTest, OwnerMayReenterOthersMayNot) {
    CRITICAL_SECTION section;
    EnterCriticalSection(&section);
    EXPECT_NE(TryEnterCriticalSection(&section), 0);
    auto other = std::async(std::launch::async, [&] { return TryEnterCriticalSection(&section); });
    // The other thread's attempt failed, so it has nothing to leave.
    EXPECT_EQ(other.get(), 0);
    // Two enters above, one plain and one by trying, need two leaves.
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    EXPECT_THROW(EnterCriticalSection(nullptr), std::invalid_argument);
}

TEST(FileTimeTest, GivesWindowsFileTimeOrZero) {
    ffstest::TempDir dir;
    const std::string file = dir.Write("f", "x");
    const std::int64_t time = GetFileLastWriteTime(file);
    // 2020-01-01 as a Windows file time; anything written now is later.
    EXPECT_GT(time, 132223104000000000LL);
    EXPECT_EQ(GetFileLastWriteTime(dir.File("missing")), 0);
    EXPECT_EQ(GetFileLastWriteTime(""), 0);
}

}  // namespace
