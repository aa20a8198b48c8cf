#include "tools/ffsearch/ParallelSearch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tools/ffsearch/RowSpool.h"

namespace ffsearch {
namespace {

// Rows that a worker gathers before it hands them over, unless the writing thread waits for them.
constexpr std::size_t kBatchRows = 256;

// HeapOf is the memory that a string holds outside its object, with the allocator's overhead.
std::size_t HeapOf(const std::string& text) {
    return text.capacity() > 15 ? text.capacity() + 17 : 0;
}

// SizeOf estimates the memory that a held row takes: its objects, the nodes of its maps (a node
// carries about 48 bytes beside its value) and the texts.
std::size_t SizeOf(const SResultRow& row) {
    constexpr std::size_t kNode = 48;
    std::size_t size = sizeof(SResultRow);
    for (const auto& [name, cell] : row.cells) {
        size +=
            kNode + sizeof(name) + sizeof(cell) + HeapOf(name) + cell.values.capacity() * sizeof(std::string);
        for (const std::string& value : cell.values) size += HeapOf(value);
    }
    for (const auto& [keyword, value] : row.placeInfo.Entries())
        size += kNode + sizeof(keyword) + sizeof(value) + HeapOf(keyword) + HeapOf(value);
    return size;
}

// How a row's parts are tagged in a spool: each cell its name (with the kind of cell), then its
// values; the place information last. The spool's row number tells whether it has place information.
enum ESpooled : std::size_t { kCellName, kListName, kValue, kPlaceInfo };

// Spool adds `row` to `spool`; `parts` and `placeInfo` are room that is reused from row to row.
void Spool(const SResultRow& row, CRowSpool& spool, CRowSpool::CCells& parts, std::string& placeInfo) {
    parts.clear();
    for (const auto& [name, cell] : row.cells) {
        parts.emplace_back(cell.isList ? kListName : kCellName, name);
        for (const std::string& value : cell.values) parts.emplace_back(kValue, value);
    }
    if (row.hasPlaceInfo) {
        placeInfo = row.placeInfo.Serialize();
        parts.emplace_back(kPlaceInfo, placeInfo);
    }
    spool.Add(row.hasPlaceInfo ? 1 : 0, parts);
}

// Unspool gives back a row that Spool added.
SResultRow Unspool(std::size_t hasPlaceInfo, const CRowSpool::CCells& parts) {
    SResultRow row;
    SCell* cell = nullptr;
    for (const auto& [kind, text] : parts) {
        if (kind == kCellName || kind == kListName) {
            cell = &row.cells[std::string(text)];
            cell->isList = kind == kListName;
        } else if (kind == kValue && cell != nullptr) {
            cell->values.emplace_back(text);
        } else if (kind == kPlaceInfo) {
            SearchPlugin::PlaceInfo::Parse(std::string(text), row.placeInfo);
        }
    }
    row.hasPlaceInfo = hasPlaceInfo != 0;
    return row;
}

// SRelay carries one data source's results from its worker to the writing thread.
struct SRelay {
    bool started = false;   // the block has begun: `start` is set
    bool finished = false;  // the worker is done with it: `end` (if it ended), `outcome`, `error` are set
    bool turn = false;      // the writing thread writes this block now: `passedBefore` is set
    SBlockStart start;
    std::vector<SResultRow> rows;  // handed over, not written yet
    std::size_t bytes = 0;         // SizeOf the rows
    // Before its turn, the rows beyond CShared::heldBytes, and all after them, wait on disk.
    std::unique_ptr<CRowSpool> spool;
    SBlockEnd end;
    SSearchOutcome outcome;
    std::exception_ptr error;
    std::size_t passedBefore = 0;  // rows that the writer passed on before this block
};

// SCounts are the rows that one worker read and matched, for the progress line.
struct alignas(64) SCounts {
    std::atomic<std::size_t> read{0};
    std::atomic<std::size_t> matched{0};
};

// CShared is what the workers and the writing thread share. The relays are guarded by `mutex`;
// `handed` wakes the writing thread, `taken` the workers.
struct CShared {
    CShared(std::size_t blocks, std::size_t workers, std::size_t heldBytes)
        : heldBytes(heldBytes), relays(blocks), counts(workers) {}

    const std::size_t heldBytes;
    std::mutex mutex;
    std::condition_variable handed;
    std::condition_variable taken;
    std::vector<SRelay> relays;
    std::vector<SCounts> counts;
    std::atomic<bool> stop{false};           // no further row will be written
    std::atomic<std::size_t> next{0};        // the next block a worker takes
    std::atomic<std::size_t> done{0};        // blocks whose search has ended
    std::atomic<std::size_t> turn{0};        // the block being written
    std::atomic<bool> writerWaiting{false};  // the writing thread waits for rows
};

// CRelayWriter is a worker's writer of one block: it hands the rows over to the writing thread,
// and stops the search where the real writer would have (WantsRows) as the block comes to be written.
class CRelayWriter final : public IResultWriter {
public:
    CRelayWriter(CShared& shared, std::size_t block, const COrderedWriter& writer)
        : m_shared(shared),
          m_relay(shared.relays[block]),
          m_block(block),
          m_writer(writer),
          m_order(writer.Order()) {}

    void BeginBlock(const SBlockStart& block) override {
        m_start = block;
        {
            const std::lock_guard<std::mutex> lock(m_shared.mutex);
            m_relay.start = block;
            m_relay.started = true;
        }
        m_shared.handed.notify_all();
    }
    void WriteRow(const SResultRow& row) override {
        ++m_matched;
        m_bytes += SizeOf(row);
        m_pending.push_back(row);
        if (m_pending.size() >= kBatchRows) Hand();
    }
    void EndBlock(const SBlockEnd& end) override {
        Hand();
        const std::lock_guard<std::mutex> lock(m_shared.mutex);
        m_relay.end = end;
    }
    void Finish() override {}
    bool NeedsPlaceInfo() const override { return m_writer.NeedsPlaceInfo(); }
    bool NeedsColumn(const std::string& name) const override { return m_writer.NeedsColumnIn(m_start, name); }

    // As COrderedWriter::WantsRows would say with this block's rows passed on after those before it.
    bool WantsRows() const override {
        if (m_shared.stop.load(std::memory_order_relaxed)) return false;
        if (!m_pending.empty() && IsTurn() && m_shared.writerWaiting.load(std::memory_order_relaxed)) Hand();
        // With a sort, rows are passed on at the block's end: a block that begins is read whole.
        if (!m_order.sortColumn.empty()) return true;
        if (m_order.maxCount != 0 && m_matched >= m_order.maxCount) return false;
        if (m_order.limit == 0 || m_matched == 0) return true;
        if (!m_passedKnown) {
            // How many rows the blocks before this one pass on is known when its turn comes.
            Hand();
            std::unique_lock<std::mutex> lock(m_shared.mutex);
            m_shared.taken.wait(lock, [&] { return m_relay.turn || m_shared.stop.load(); });
            if (!m_relay.turn) return false;
            m_passedBefore = m_relay.passedBefore;
            m_passedKnown = true;
        }
        return m_passedBefore + m_matched < m_order.limit;
    }

    // Hand gives the gathered rows to the writing thread. Before the block's turn, rows that would
    // hold more than CShared::heldBytes go to the block's spool, with those held before them; in
    // its turn, or when no spool can be made, the worker waits while the writing thread catches up.
    void Hand() const {
        if (m_pending.empty()) return;
        {
            std::unique_lock<std::mutex> lock(m_shared.mutex);
            // Under the lock: the writing thread takes the spool when it begins the block's turn.
            if (!m_relay.turn && (m_relay.spool || m_relay.bytes + m_bytes > m_shared.heldBytes) &&
                StartSpool()) {
                for (const SResultRow& row : m_pending) Spool(row, *m_relay.spool, m_parts, m_placeInfo);
            } else {
                m_shared.taken.wait(lock, [&] {
                    return m_relay.bytes == 0 || m_relay.bytes + m_bytes <= m_shared.heldBytes ||
                           m_shared.stop.load();
                });
                m_relay.rows.insert(m_relay.rows.end(), std::make_move_iterator(m_pending.begin()),
                                    std::make_move_iterator(m_pending.end()));
                m_relay.bytes += m_bytes;
            }
        }
        m_pending.clear();
        m_bytes = 0;
        m_shared.handed.notify_all();
    }

private:
    // StartSpool makes the block's spool, with the rows held so far, unless it exists; false when
    // none can be made (a TMPDIR that cannot be written), and then the worker waits, as without one.
    bool StartSpool() const {
        if (m_relay.spool) return true;
        if (m_noSpool) return false;
        auto spool = std::make_unique<CRowSpool>("the rows of a data source that waits for its turn");
        try {
            spool->Open();
            for (const SResultRow& row : m_relay.rows) Spool(row, *spool, m_parts, m_placeInfo);
        } catch (const std::runtime_error&) {
            m_noSpool = true;
            return false;
        }
        m_relay.spool = std::move(spool);
        m_relay.rows.clear();
        m_relay.bytes = 0;
        return true;
    }

    bool IsTurn() const { return m_shared.turn.load(std::memory_order_relaxed) == m_block; }

    CShared& m_shared;
    SRelay& m_relay;
    std::size_t m_block;
    const COrderedWriter& m_writer;
    const SRowOrder& m_order;
    SBlockStart m_start;
    std::size_t m_matched = 0;
    // Gathered rows; Hand, which WantsRows calls, moves them on.
    mutable std::vector<SResultRow> m_pending;
    mutable std::size_t m_bytes = 0;
    mutable CRowSpool::CCells m_parts;  // reused by Spool
    mutable std::string m_placeInfo;
    mutable bool m_noSpool = false;  // a spool could not be made
    mutable bool m_passedKnown = false;
    mutable std::size_t m_passedBefore = 0;
};

// CWorkerProgress counts a worker's rows over all the blocks it searched.
class CWorkerProgress final : public IRowProgress {
public:
    explicit CWorkerProgress(SCounts& counts) : m_counts(counts) {}
    void Rows(std::size_t read, std::size_t matched) override {
        m_counts.read.store(m_read + read, std::memory_order_relaxed);
        m_counts.matched.store(m_matched + matched, std::memory_order_relaxed);
    }
    void Done(const SSearchOutcome& outcome) {
        m_read += outcome.scanned;
        m_matched += outcome.matched;
        Rows(0, 0);
    }

private:
    SCounts& m_counts;
    std::size_t m_read = 0;
    std::size_t m_matched = 0;
};

// CWorkers runs the workers; its end stops and joins them, also when the writing thread throws.
class CWorkers final {
public:
    explicit CWorkers(CShared& shared) : m_shared(shared) {}
    ~CWorkers() {
        {
            const std::lock_guard<std::mutex> lock(m_shared.mutex);
            m_shared.stop = true;
        }
        m_shared.taken.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }
    CWorkers(const CWorkers&) = delete;
    CWorkers& operator=(const CWorkers&) = delete;

    template <typename F>
    void Start(F work) {
        m_threads.emplace_back(std::move(work));
    }

private:
    CShared& m_shared;
    std::vector<std::thread> m_threads;
};

}  // namespace

std::size_t ParallelWorkers(std::size_t plans, std::size_t jobs) {
    return std::max<std::size_t>(1, std::min(jobs, plans));
}

std::size_t SearchInParallel(const std::vector<SSearchPlan>& plans, const CTextMatcher& matcher,
                             bool loadedOnly, COrderedWriter& writer, CProgressLine& progress,
                             std::size_t jobs, const FMakeProvider& makeProvider, std::size_t heldBytes,
                             CRowIndexBuilder* record) {
    const std::size_t workers = ParallelWorkers(plans.size(), jobs);
    CShared shared(plans.size(), workers, heldBytes);
    // Asked before any worker runs: the data sources' own providers are not searched meanwhile.
    std::vector<SearchPlugin::CNameSet> known;
    for (const SSearchPlan& plan : plans) known.push_back(KnownColumns(plan));

    // A recorder per worker, made before they start so that an index has as many shards whichever
    // worker takes which data source.
    std::vector<CRowRecorder*> recorders(workers, nullptr);
    if (record != nullptr)
        for (CRowRecorder*& recorder : recorders) recorder = &record->NewRecorder();

    const auto work = [&](SCounts& counts, CRowRecorder* recorder) {
        std::map<std::string, boost::shared_ptr<SearchPlugin::IDataProvider>> providers;  // by type
        CWorkerProgress counted(counts);
        for (;;) {
            if (shared.stop) return;
            const std::size_t block = shared.next++;
            if (block >= plans.size()) {
                // The worker's share of the index is written while the others still search.
                if (recorder != nullptr) recorder->Done();
                return;
            }
            const SSearchPlan& plan = plans[block];
            CRelayWriter relayed(shared, block, writer);
            SSearchOutcome outcome;
            std::exception_ptr error;
            try {
                auto& provider = providers[plan.type];
                if (!provider) provider = makeProvider(plan.type);
                outcome = SearchThrough(plan, *provider, known[block], matcher, loadedOnly, relayed, counted,
                                        recorder, block);
            } catch (...) {
                error = std::current_exception();
                // The rows found before the failure are written before it is told.
                try {
                    relayed.Hand();
                } catch (...) {
                }
            }
            counted.Done(outcome);
            ++shared.done;
            {
                const std::lock_guard<std::mutex> lock(shared.mutex);
                SRelay& relay = shared.relays[block];
                relay.outcome = std::move(outcome);
                relay.error = error;
                relay.finished = true;
            }
            shared.handed.notify_all();
        }
    };

    const auto position = [&] {
        SSearchPosition at{shared.done.load(), plans.size(), 0, 0};
        for (const SCounts& counts : shared.counts) {
            at.read += counts.read.load(std::memory_order_relaxed);
            at.matched += counts.matched.load(std::memory_order_relaxed);
        }
        return at;
    };

    std::size_t matched = 0;
    CWorkers running(shared);
    for (std::size_t worker = 0; worker < workers; ++worker)
        running.Start(
            [&work, &shared, &recorders, worker] { work(shared.counts[worker], recorders[worker]); });
    for (std::size_t block = 0; block < plans.size(); ++block) {
        if (!writer.WantsRows()) break;  // --limit reached: the other data sources are left out
        SRelay& relay = shared.relays[block];
        std::unique_ptr<CRowSpool> spool;  // the rows that waited on disk, before those in memory
        {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            spool = std::move(relay.spool);
            relay.turn = true;
            relay.passedBefore = writer.Passed();
            shared.turn = block;
        }
        shared.taken.notify_all();
        bool begun = false;
        for (bool finished = false; !finished;) {
            std::vector<SResultRow> rows;
            bool started = false;
            {
                std::unique_lock<std::mutex> lock(shared.mutex);
                const auto ready = [&] {
                    return !relay.rows.empty() || relay.finished || (relay.started && !begun);
                };
                shared.writerWaiting = true;
                shared.handed.wait_for(lock, CProgressLine::kInterval, ready);
                shared.writerWaiting = false;
                rows.swap(relay.rows);
                relay.bytes = 0;
                started = relay.started;
                finished = relay.finished;
            }
            if (!rows.empty()) shared.taken.notify_all();
            if (started && !begun) {
                writer.BeginBlock(relay.start);
                begun = true;
            }
            if (spool && begun) {
                spool->ForEach([&](std::size_t hasPlaceInfo, const CRowSpool::CCells& parts) {
                    writer.WriteRow(Unspool(hasPlaceInfo, parts));
                });
                spool.reset();
            }
            for (const SResultRow& row : rows) writer.WriteRow(row);
            progress.Update(position());
        }
        // The worker is done with the relay: it is read without the lock from here on.
        if (relay.error) std::rethrow_exception(relay.error);
        // A table is written now; the progress line must not stand in its way on a shared terminal.
        progress.Finish();
        writer.EndBlock(relay.end);
        plans[block].dataSource->AddPropertyNames(relay.outcome.found);
        matched += relay.outcome.matched;
    }
    return matched;
}

}  // namespace ffsearch
