#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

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

// A shard is one thread's record, so that threads ending scopes at the same time do not queue on
// one lock: its mutex is only contended by Snapshot and Reset.
struct Shard {
    std::mutex mutex;
    std::unordered_map<Address, Slot, AddressHash> slots;  // guarded by mutex
    std::map<Texts, Totals>
        retired;  // totals of slots whose address came to hold other texts; guarded by mutex
    // The slot that the last scope ended in: most scopes end where the one before ended, and then
    // skip the lookup. Slots stay put until Reset, which forgets it; guarded by mutex.
    Address lastAddress{nullptr, nullptr};
    Slot* lastSlot = nullptr;
};

struct Registry {
    std::mutex mutex;            // taken before a shard's mutex, never after
    std::vector<Shard*> shards;  // of the running threads that ended a scope; guarded by mutex
    Shard ended;                 // the totals of threads that ended; guarded by mutex
};

bool SameText(const std::string& kept, const char* text) {
    return std::strcmp(kept.c_str(), text) == 0;
}

void Add(Totals& into, const Totals& from) {
    into.count += from.count;
    into.nanoseconds += from.nanoseconds;
}

// Merge adds everything that `from` recorded to `into`.
void Merge(std::map<Texts, Totals>& into, const Shard& from) {
    for (const auto& item : from.retired) Add(into[item.first], item.second);
    for (const auto& item : from.slots) Add(into[item.second.texts], item.second.totals);
}

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: scopes may close during exit
    return *registry;
}

// Record counts one scope in `shard`, whose mutex the caller holds.
void Record(Shard& shard, const char* className, const char* operation, std::uint64_t nanoseconds) {
    const Address address{className, operation};
    if (shard.lastSlot == nullptr || shard.lastAddress != address) {
        shard.lastSlot = &shard.slots.try_emplace(address).first->second;
        shard.lastAddress = address;
    }
    Slot& slot = *shard.lastSlot;
    if (!SameText(slot.texts.first, className) || !SameText(slot.texts.second, operation)) {
        if (slot.totals.count != 0) Add(shard.retired[slot.texts], slot.totals);
        slot = Slot{{className, operation}, {}};
    }
    ++slot.totals.count;
    slot.totals.nanoseconds += nanoseconds;
}

// ShardOwner hands its thread's shard over to the registry when the thread ends.
struct ShardOwner {
    Shard* shard = nullptr;
    ~ShardOwner();
};

thread_local Shard* t_shard = nullptr;  // plain, so that it may still be read after ShardOwner ended
thread_local bool t_ending = false;

ShardOwner::~ShardOwner() {
    t_shard = nullptr;
    t_ending = true;
    if (shard == nullptr) return;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    {
        std::lock_guard<std::mutex> shardLock(shard->mutex);
        Merge(registry.ended.retired, *shard);
    }
    registry.shards.erase(std::find(registry.shards.begin(), registry.shards.end(), shard));
    delete shard;
}

// ThisThreadsShard gives the calling thread's shard, made at its first scope; null once the thread's
// own objects are being destroyed.
Shard* ThisThreadsShard() {
    if (t_shard == nullptr && !t_ending) {
        thread_local ShardOwner owner;
        owner.shard = new Shard;
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.shards.push_back(owner.shard);
        t_shard = owner.shard;
    }
    return t_shard;
}

}  // namespace

PerfCounter::PerfCounter(const char* className, const char* operation)
    : m_className(className), m_operation(operation), m_start(std::chrono::steady_clock::now()) {}

PerfCounter::~PerfCounter() {
    const auto nanoseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start)
            .count());
    if (Shard* shard = ThisThreadsShard()) {
        std::lock_guard<std::mutex> lock(shard->mutex);
        Record(*shard, m_className, m_operation, nanoseconds);
        return;
    }
    // A scope that closes while its thread ends.
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    Record(registry.ended, m_className, m_operation, nanoseconds);
}

std::vector<PerfCounter::Entry> PerfCounter::Snapshot() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::map<Texts, Totals> merged;
    Merge(merged, registry.ended);
    for (Shard* shard : registry.shards) {
        std::lock_guard<std::mutex> shardLock(shard->mutex);
        Merge(merged, *shard);
    }
    std::vector<Entry> entries;
    for (const auto& item : merged)
        entries.push_back({item.first.first, item.first.second, item.second.count, item.second.nanoseconds});
    return entries;
}

void PerfCounter::Reset() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto clear = [](Shard& shard) {
        shard.slots.clear();
        shard.retired.clear();
        shard.lastSlot = nullptr;
    };
    clear(registry.ended);
    for (Shard* shard : registry.shards) {
        std::lock_guard<std::mutex> shardLock(shard->mutex);
        clear(*shard);
    }
}

}  // namespace SearchPlugin
