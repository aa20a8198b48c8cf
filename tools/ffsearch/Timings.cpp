/*
 * Prints performance counters as a text table in two passes: the first finds the widest class and
 * operation, the second writes the padded rows.
 */
#include "tools/ffsearch/Timings.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace ffsearch {

void WriteTimings(const std::vector<SearchPlugin::PerfCounter::Entry>& entries, std::ostream& out) {
    // The widths start at the lengths of the headings "class" and "operation", so no text is
    // longer than its column and the unsigned subtraction in pad cannot wrap, even without
    // entries.
    std::size_t classWidth = 5, operationWidth = 9;
    for (const auto& entry : entries) {
        classWidth = std::max(classWidth, entry.className.size());
        operationWidth = std::max(operationWidth, entry.operation.size());
    }
    const auto pad = [](const std::string& text, std::size_t width) {
        return text + std::string(width - text.size() + 2, ' ');
    };
    out << "timings:\n"
        << pad("class", classWidth) << pad("operation", operationWidth)
        << "     calls    total ms     mean ms\n";
    for (const auto& entry : entries) {
        const double totalMs = static_cast<double>(entry.totalNanoseconds) / 1e6;
        // A counter with no calls shows a mean of 0.000 instead of dividing by zero.
        const double meanMs = entry.count == 0 ? 0.0 : totalMs / static_cast<double>(entry.count);
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "%10llu  %10.3f  %10.3f",
                      static_cast<unsigned long long>(entry.count), totalMs, meanMs);
        out << pad(entry.className, classWidth) << pad(entry.operation, operationWidth) << numbers << "\n";
    }
}

}  // namespace ffsearch
