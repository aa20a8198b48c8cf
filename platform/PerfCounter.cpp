#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <ffsearch/host/PerfCounter.h>

namespace SearchPlugin {
namespace {

struct Totals {
    std::uint64_t count = 0;
    std::uint64_t nanoseconds = 0;
};

using Texts = std::pair<std::string, std::string>;
using Address = std::pair<const char*, const char*>;

struct AddressHash {
    std::size_t operator()(const Address& key) const {
        return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
    }
};

// A slot records the scopes made with one pair of text addresses, so that ending a scope hashes two
// pointers instead of building two strings. It keeps copies of the texts: a plug-in that made the
// scopes may be unloaded, and another text may later lie at the same address.
struct Slot {
    Texts texts;
    Totals totals;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<Address, Slot, AddressHash> slots;  // guarded by mutex
    std::map<Texts, Totals> retired;  // totals of slots whose address came to hold other texts; guarded by mutex
    // The slot that the last scope ended in: most scopes end where the one before ended, and then
    // skip the lookup. Slots stay put until Reset, which forgets it; guarded by mutex.
    Address lastAddress{nullptr, nullptr};
    Slot* lastSlot = nullptr;
};

bool SameText(const std::string& kept, const char* text) {
    return std::strcmp(kept.c_str(), text) == 0;
}

void Add(Totals& into, const Totals& from) {
    into.count += from.count;
    into.nanoseconds += from.nanoseconds;
}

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
    const Address address{m_className, m_operation};
    if (registry.lastSlot == nullptr || registry.lastAddress != address) {
        registry.lastSlot = &registry.slots.try_emplace(address).first->second;
        registry.lastAddress = address;
    }
    Slot& slot = *registry.lastSlot;
    if (!SameText(slot.texts.first, m_className) || !SameText(slot.texts.second, m_operation)) {
        if (slot.totals.count != 0) Add(registry.retired[slot.texts], slot.totals);
        slot = Slot{{m_className, m_operation}, {}};
    }
    ++slot.totals.count;
    slot.totals.nanoseconds +=
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

std::vector<PerfCounter::Entry> PerfCounter::Snapshot() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::map<Texts, Totals> merged = registry.retired;
    for (const auto& item : registry.slots) Add(merged[item.second.texts], item.second.totals);
    std::vector<Entry> entries;
    for (const auto& item : merged)
        entries.push_back({item.first.first, item.first.second, item.second.count, item.second.nanoseconds});
    return entries;
}

void PerfCounter::Reset() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.slots.clear();
    registry.retired.clear();
    registry.lastSlot = nullptr;
}

}  // namespace SearchPlugin
