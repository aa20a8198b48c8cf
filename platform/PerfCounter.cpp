#include <map>
#include <mutex>
#include <utility>

#include <ffsearch/host/PerfCounter.h>

namespace SearchPlugin {
namespace {

struct Totals {
    std::uint64_t count = 0;
    std::uint64_t nanoseconds = 0;
};

struct Registry {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Totals> totals;  // guarded by mutex
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: scopes may close during exit
    return *registry;
}

}  // namespace

PerfCounter::PerfCounter(const char* className, const char* operation)
    : m_className(className), m_operation(operation), m_start(std::chrono::steady_clock::now()) {}

PerfCounter::~PerfCounter() {
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    Totals& totals = registry.totals[{m_className, m_operation}];
    ++totals.count;
    totals.nanoseconds +=
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

std::vector<PerfCounter::Entry> PerfCounter::Snapshot() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::vector<Entry> entries;
    for (const auto& item : registry.totals)
        entries.push_back({item.first.first, item.first.second, item.second.count, item.second.nanoseconds});
    return entries;
}

void PerfCounter::Reset() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.totals.clear();
}

}  // namespace SearchPlugin
