#pragma once

#include <string_view>

namespace ffsearch {

// EUnit is the unit that a quantity names, None when it names none ("10k", "10000").
enum class EUnit { None, Ohm, Farad, Henry, Volt, Ampere, Watt, Hertz, Percent, Ppm };

// SQuantity is a number in its unit without prefix ("4k7" is 4700 of None, "100nF" 1e-7 Farad).
struct SQuantity {
    double value = 0;
    EUnit unit = EUnit::None;
};

// ReadQuantity reads `text` as one quantity as part values are spelled: blanks around it, a sign
// (+, -, ±), a number ("10", "0.1", ".5"), an SI prefix (p n u µ m k K M G) and a unit (Ω or ohm,
// R for ohm, F, H, V, A, W, Hz, %, ppm), each optional, a blank allowed between number and prefix
// ("10 kΩ", "100 n"). A prefix or unit letter may stand for the decimal point: "4k7" is 4.7k,
// "2R2" 2.2 Ω, "3V3" 3.3 V. Gives false, `quantity` unchanged, when `text` is anything else
// ("10k 1%", "X7R", "1/16 W", a number of more than 18 digits).
bool ReadQuantity(std::string_view text, SQuantity& quantity);

// UnitsAgree tells whether a filter in unit `filter` may compare with a cell in unit `cell`: the
// same unit, or either names none.
inline bool UnitsAgree(EUnit filter, EUnit cell) {
    return filter == cell || filter == EUnit::None || cell == EUnit::None;
}

// CompareQuantities gives -1, 0 or 1 as `a` is below, equal to or above `b`; values within a
// billionth of each other are equal, so "0.1u" equals "100n".
int CompareQuantities(double a, double b);

}  // namespace ffsearch
