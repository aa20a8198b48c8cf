#include "tools/ffsearch/Quantity.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ffsearch {
namespace {

// A spelling of an SI prefix with its power of ten. µ is the micro sign and Greek mu.
struct SPrefix {
    std::string_view text;
    int power;
};
constexpr SPrefix kPrefixes[] = {{"p", -12}, {"n", -9}, {"u", -6}, {"\xC2\xB5", -6}, {"\xCE\xBC", -6},
                                 {"m", -3},  {"k", 3},  {"K", 3},  {"M", 6},         {"G", 9}};

// A spelling of a unit; the spellings of letters that prefixes use too are tried after the longer
// ones ("Hz" before "H", "ppm" before the prefix p). Words ignore letter case.
struct SUnitSpelling {
    std::string_view text;
    EUnit unit;
    bool anyCase;
};
constexpr SUnitSpelling kUnits[] = {{"ohms", EUnit::Ohm, true},      {"ohm", EUnit::Ohm, true},
                                    {"\xCE\xA9", EUnit::Ohm, false}, {"\xE2\x84\xA6", EUnit::Ohm, false},
                                    {"ppm", EUnit::Ppm, true},       {"hz", EUnit::Hertz, true},
                                    {"R", EUnit::Ohm, false},        {"F", EUnit::Farad, false},
                                    {"f", EUnit::Farad, false},      {"H", EUnit::Henry, false},
                                    {"h", EUnit::Henry, false},      {"V", EUnit::Volt, false},
                                    {"v", EUnit::Volt, false},       {"A", EUnit::Ampere, false},
                                    {"W", EUnit::Watt, false},       {"%", EUnit::Percent, false}};

// The unit letters that may stand for the decimal point, as in "2R2" and "3V3".
bool IsPointUnit(EUnit unit) {
    return unit != EUnit::Percent && unit != EUnit::Ppm && unit != EUnit::Hertz;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view word, bool anyCase) {
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (anyCase ? Lower(text[at + i]) != word[i] : text[at + i] != word[i]) return false;
    return true;
}

// ReadPrefix and ReadUnit read a spelling at text[at], advance `at` past it and give true.
bool ReadPrefix(std::string_view text, std::size_t& at, int& power) {
    for (const SPrefix& prefix : kPrefixes)
        if (StartsWith(text, at, prefix.text, false)) {
            at += prefix.text.size();
            power = prefix.power;
            return true;
        }
    return false;
}

bool ReadUnit(std::string_view text, std::size_t& at, EUnit& unit) {
    for (const SUnitSpelling& spelling : kUnits)
        if (StartsWith(text, at, spelling.text, spelling.anyCase)) {
            at += spelling.text.size();
            unit = spelling.unit;
            return true;
        }
    return false;
}

bool IsDigit(std::string_view text, std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

void SkipBlanks(std::string_view text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
}

// SDigits gathers the significant digits of a number and the power of ten of the last one.
struct SDigits {
    std::uint64_t mantissa = 0;
    int power = 0;
    int significant = 0;
    bool any = false;
};

// ReadDigits appends the digits at text[at] to `digits`, those after the point when `fraction`.
// Gives false on a number of more than 18 significant digits, which a double no longer holds exactly.
bool ReadDigits(std::string_view text, std::size_t& at, bool fraction, SDigits& digits) {
    for (; IsDigit(text, at); ++at) {
        digits.any = true;
        const int digit = text[at] - '0';
        if (fraction) --digits.power;
        if (digits.significant == 0 && digit == 0) continue;
        if (++digits.significant > 18) return false;
        digits.mantissa = digits.mantissa * 10 + static_cast<std::uint64_t>(digit);
    }
    return true;
}

}  // namespace

bool ReadQuantity(std::string_view text, SQuantity& quantity) {
    std::size_t at = 0;
    SkipBlanks(text, at);
    bool negative = false;
    if (StartsWith(text, at, "+/-", false)) {
        at += 3;
    } else if (StartsWith(text, at, "\xC2\xB1", false)) {  // ±: a tolerance is its magnitude
        at += 2;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    SkipBlanks(text, at);

    SDigits digits;
    if (!ReadDigits(text, at, false, digits)) return false;
    int power = 0;
    EUnit unit = EUnit::None;
    bool unitRead = false;
    std::size_t mark = at;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!ReadDigits(text, at, true, digits)) return false;
    } else if (digits.any && (ReadPrefix(text, mark, power) || ReadUnit(text, mark, unit)) &&
               IsDigit(text, mark) && (unit == EUnit::None || IsPointUnit(unit))) {
        // A prefix or unit letter between digits is the decimal point: "4k7", "2R2".
        at = mark;
        unitRead = unit != EUnit::None;
        if (!ReadDigits(text, at, true, digits)) return false;
    } else {
        power = 0;
        unit = EUnit::None;
    }
    if (!digits.any) return false;

    SkipBlanks(text, at);
    if (!unitRead) {
        // A unit first, so that "ppm" and "Hz" are not read as prefix p and H; then prefix and unit.
        std::size_t after = at;
        EUnit read = EUnit::None;
        if (power == 0 && ReadUnit(text, after, read)) {
            at = after;
            unit = read;
        } else {
            std::size_t next = at;
            if (power == 0 && ReadPrefix(text, next, power)) at = next;
            next = at;
            if (ReadUnit(text, next, read)) {
                at = next;
                unit = read;
            }
        }
    }
    SkipBlanks(text, at);
    if (at != text.size()) return false;
    double value = static_cast<double>(digits.mantissa) * std::pow(10.0, digits.power + power);
    quantity.value = negative ? -value : value;
    quantity.unit = unit;
    return true;
}

int CompareQuantities(double a, double b) {
    const double tolerance = 1e-9 * std::fmax(std::fabs(a), std::fabs(b));
    if (std::fabs(a - b) <= tolerance) return 0;
    return a < b ? -1 : 1;
}

}  // namespace ffsearch
