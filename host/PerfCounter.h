#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <ffsearch/host/PlatformApi.h>

namespace SearchPlugin {

/// PerfCounter is a timing scope: it measures the time from its construction to its destruction and
/// adds it, with a count of one, to the process-wide record of (class name, operation name).
/// The record is thread-safe; a host or a benchmark reads it with Snapshot and clears it with Reset.
class FFS_PLATFORM_API PerfCounter {
public:
    /// Entry is the record of one (class, operation).
    struct Entry {
        /// The class name the scopes were made with.
        std::string className;
        /// The operation name the scopes were made with.
        std::string operation;
        /// The number of scopes ended.
        std::uint64_t count;
        /// The time spent in them together.
        std::uint64_t totalNanoseconds;
    };

    /// REQUIRES: both texts are non-null and outlive the scope (the scope keeps the pointers; the
    /// record keeps copies of the texts).
    PerfCounter(const char* className, const char* operation);
    ~PerfCounter();
    PerfCounter(const PerfCounter&) = delete;
    PerfCounter& operator=(const PerfCounter&) = delete;

    /// Snapshot gives every recorded (class, operation), ordered by class then operation.
    static std::vector<Entry> Snapshot();
    /// Reset clears the record.
    static void Reset();

private:
    const char* m_className;
    const char* m_operation;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace SearchPlugin
