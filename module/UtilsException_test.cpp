/*
 * Pins the exact wording of the exception's texts, for codes inside and outside the table, with
 * and without a message.
 */
#include <gtest/gtest.h>

#include <ffsearch/module/UtilsException.h>

namespace {

using LumoUtils::UtilsException;

TEST(UtilsExceptionTest, TextsOfCodes) {
    struct Case {
        int code;
        const char* report;
        const char* codeText;
    };
    // Takes the first and last codes, one between them, and the nearest values outside the table
    // at either end, 12 and -1.
    const Case cases[] = {
        {0, "Utils Exception: Error[0,NoError] Message[]", "No error"},
        {4, "Utils Exception: Error[4,MutexLockFailed] Message[]", "Could not lock mutex"},
        {11, "Utils Exception: Error[11,ThreadWaitFailed] Message[]", "Could not wait for thread finish"},
        {12, "Utils Exception: Error[12,INVALID] Message[]", "INVALID"},
        {-1, "Utils Exception: Error[-1,INVALID] Message[]", "INVALID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The enumeration has int as its fixed underlying type, so casting a value without an
        // enumerator is well defined.
        const UtilsException e(static_cast<UtilsException::EErrorCode>(c.code));
        EXPECT_EQ(e.GetReport(), c.report);
        EXPECT_EQ(e.GetCodeText(), c.codeText);
        EXPECT_EQ(e.GetMessageText(), "");
    }
    EXPECT_EQ(UtilsException(UtilsException::MutexLockFailed).GetDescription(), "Could not lock mutex ()");
    const UtilsException withMessage(UtilsException::Unknown, "boom");
    // The report is taken from a copy, which must carry both code and message.
    EXPECT_EQ(UtilsException(withMessage).GetReport(), "Utils Exception: Error[1,Unknown] Message[boom]");
}

}  // namespace
