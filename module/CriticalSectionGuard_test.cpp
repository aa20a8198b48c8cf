/*
 * Checks when a guard enters and leaves a critical section by asking a second thread whether the
 * section is busy. The question has to come from another thread, because the owner may enter again
 * and would find its own section free. Guards are built on the fixture's lock object, except where
 * a test passes null or a lock object with no section bound.
 */
#include <gtest/gtest.h>

#include <future>

#include <ffsearch/module/CriticalSectionGuard.h>
#include <ffsearch/module/UtilsException.h>

namespace {

using LumoUtils::CriticalSection;
using LumoUtils::CriticalSectionGuard;

// LockFixture owns a lock object the way the host's provider base does.
class CriticalSectionGuardTest : public ::testing::Test {
protected:
    // The lock object just points at the section, so the section is declared first and is
    // destroyed last.
    CriticalSectionGuardTest() { lock.m_section = &section; }

    // HeldElsewhere tells whether another thread finds the lock busy.
    bool HeldElsewhere() {
        // The async policy forces a new thread; a deferred task would run on the caller's thread
        // inside get() and could re-enter the section.
        return std::async(std::launch::async,
                          [this] {
                              const bool free = TryEnterCriticalSection(&section) != 0;
                              // A successful probe has entered the section and must leave it, or
                              // the section would stay busy after the probe's thread ends.
                              if (free) LeaveCriticalSection(&section);
                              return !free;
                          })
            .get();
    }

    CRITICAL_SECTION section;
    CriticalSection lock;
};

TEST_F(CriticalSectionGuardTest, UnboundGuardDoesNothing) {
    CriticalSectionGuard guard(nullptr);
    EXPECT_FALSE(guard.TryLock());
}

TEST_F(CriticalSectionGuardTest, HoldsForItsScope) {
    {
        CriticalSectionGuard guard(&lock);
        EXPECT_TRUE(HeldElsewhere());
        EXPECT_TRUE(guard.TryLock());  // already held: no second enter
    }
    // Also catches a second enter by TryLock above, which a single leave in the destructor would
    // not undo.
    EXPECT_FALSE(HeldElsewhere());
}

TEST_F(CriticalSectionGuardTest, DeferredGuardHoldsOnlyAfterTryLock) {
    {
        CriticalSectionGuard guard(&lock, false);
        EXPECT_FALSE(HeldElsewhere());
    }
    CriticalSectionGuard guard(&lock, false);
    EXPECT_TRUE(guard.TryLock());
    EXPECT_TRUE(HeldElsewhere());
}

TEST_F(CriticalSectionGuardTest, TryLockWhileAnotherThreadHoldsFails) {
    // The first promise tells that the holder has entered; the second keeps it inside until the
    // checks are done.
    std::promise<void> held, release;
    auto holder = std::async(std::launch::async, [&] {
        CriticalSectionGuard guard(&lock);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    {
        CriticalSectionGuard guard(&lock, false);
        EXPECT_FALSE(guard.TryLock());
    }
    EXPECT_TRUE(HeldElsewhere());  // our guard's destructor left nothing
    // This must come before get(), which would otherwise wait forever for a holder that is itself
    // waiting.
    release.set_value();
    holder.get();
    EXPECT_FALSE(HeldElsewhere());
}

TEST_F(CriticalSectionGuardTest, FailureToEnterThrowsCodeFour) {
    CriticalSection broken;  // a lock object without a critical section
    try {
        CriticalSectionGuard guard(&broken);
        FAIL() << "entering a broken lock must throw";
    } catch (const LumoUtils::UtilsException& e) {
        EXPECT_EQ(e.GetCode(), LumoUtils::UtilsException::MutexLockFailed);
        EXPECT_EQ(e.GetMessageText(), "");
    }
    // A deferred guard does not touch the section when built, so the failure shows at TryLock, as
    // an exception and not as false.
    CriticalSectionGuard deferred(&broken, false);
    EXPECT_THROW(deferred.TryLock(), LumoUtils::UtilsException);
}

}  // namespace
