/*
 * Checks ReadQuantity, CompareQuantities and UnitsAgree with tables of spellings and single
 * comparisons. Accepted spellings must give the expected value and unit, and refused ones must
 * leave the caller's quantity as it was. Values are compared through CompareQuantities, so the
 * reading test relies on the tolerance that the last test checks.
 */
#include "tools/ffsearch/Quantity.h"

#include <gtest/gtest.h>

#include <string>

namespace ffsearch {
namespace {

// In "4k7" the prefix k gives the power 3 and the 7 after it lowers the power by one: 47 * 10^(3 -
// 1) = 4700. Leading zeros add nothing to the mantissa, so "0603" is 603. Letter case matters for
// m and M (1e-3 and 1e6), but not for k or the word "Hz".
TEST(QuantityTest, ReadsThePartValueSpellingsOfRealLibraries) {
    const struct {
        std::string text;
        double value;
        EUnit unit;
    } cases[] = {
        {"10k", 1e4, EUnit::None},
        {"10K", 1e4, EUnit::None},
        {"10 k\xCE\xA9", 1e4, EUnit::Ohm},     // Greek omega
        {"10k\xE2\x84\xA6", 1e4, EUnit::Ohm},  // the ohm sign
        {"10000", 1e4, EUnit::None},
        {"4k7", 4.7e3, EUnit::None},
        {"4K7", 4.7e3, EUnit::None},
        {"0.1uF", 1e-7, EUnit::Farad},
        {"100nF", 1e-7, EUnit::Farad},
        {"100 n", 1e-7, EUnit::None},
        {"100n", 1e-7, EUnit::None},
        {"4u7", 4.7e-6, EUnit::None},
        {"10 \xC2\xB5"
         "F",
         1e-5, EUnit::Farad},  // micro sign
        {"10\xCE\xBC"
         "F",
         1e-5, EUnit::Farad},  // Greek mu
        {"1%", 1, EUnit::Percent},
        {"\xC2\xB1"
         "5%",
         5, EUnit::Percent},
        {"+/-0.5 %", 0.5, EUnit::Percent},
        {"3V3", 3.3, EUnit::Volt},
        {"2R2", 2.2, EUnit::Ohm},
        {"100R", 100, EUnit::Ohm},
        {"1 ohm", 1, EUnit::Ohm},
        {"2.2 kOhms", 2.2e3, EUnit::Ohm},
        {"-12V", -12, EUnit::Volt},
        {" 16 V ", 16, EUnit::Volt},
        {"32.768kHz", 32768, EUnit::Hertz},
        {"8 MHZ", 8e6, EUnit::Hertz},
        {"10mH", 1e-2, EUnit::Henry},
        {"100mA", 0.1, EUnit::Ampere},
        {"0.25W", 0.25, EUnit::Watt},
        {"50 ppm", 50, EUnit::Ppm},
        {"1M", 1e6, EUnit::None},
        {"1m", 1e-3, EUnit::None},
        {"2G2", 2.2e9, EUnit::None},
        {"22pF", 22e-12, EUnit::Farad},
        {".5", 0.5, EUnit::None},
        {"0603", 603, EUnit::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SQuantity quantity;
        ASSERT_TRUE(ReadQuantity(c.text, quantity));
        // Scaling by a power of ten may round, so an exact comparison of doubles could fail on a
        // correct reading.
        EXPECT_EQ(CompareQuantities(quantity.value, c.value), 0) << quantity.value;
        EXPECT_EQ(quantity.unit, c.unit);
    }
}

// Most of these begin like a quantity and fail because something is left over. "10mm" has a second
// m that is no unit, "4k7k" has used up its one prefix, and in "1Hz5" hertz may not stand for the
// decimal point. "X7R" and "k" have no digit to start with, and the long number exceeds 18
// significant digits.
TEST(QuantityTest, RefusesTextThatIsNoOneQuantity) {
    for (const char* text : {"",
                             " ",
                             "k",
                             "%",
                             ".",
                             "-",
                             "10k 1%",
                             "X7R",
                             "R10k",
                             "10 k \xCE\xA9",
                             "10kk",
                             "10mm",
                             "4k7k",
                             "1e3",
                             "0603-10K",
                             "1Hz5",
                             "12345678901234567890",
                             "10k\xFF",
                             "SOT-23",
                             "3V3V",
                             "1/4W"}) {
        SCOPED_TRACE(text);
        // Starts from values that differ from the defaults, so that a reset would show as well as
        // a partial result.
        SQuantity quantity{7, EUnit::Watt};
        EXPECT_FALSE(ReadQuantity(text, quantity));
        EXPECT_EQ(quantity.value, 7);  // unchanged
    }
}

TEST(QuantityTest, ComparesWithinABillionthAndChecksUnits) {
    EXPECT_EQ(CompareQuantities(0.1 * 1e-6, 100 * 1e-9), 0);
    // The two differ by 0.1, far above the tolerance of about 0.00001 at this size.
    EXPECT_EQ(CompareQuantities(1e4, 1.00001e4), -1);
    EXPECT_EQ(CompareQuantities(-1, -2), 1);
    // Here the tolerance is 0 as well, so equality depends on the comparison with it being
    // inclusive.
    EXPECT_EQ(CompareQuantities(0, 0), 0);
    EXPECT_TRUE(UnitsAgree(EUnit::Ohm, EUnit::Ohm));
    EXPECT_TRUE(UnitsAgree(EUnit::Ohm, EUnit::None));
    EXPECT_TRUE(UnitsAgree(EUnit::None, EUnit::Volt));
    EXPECT_FALSE(UnitsAgree(EUnit::Ohm, EUnit::Volt));
}

}  // namespace
}  // namespace ffsearch
