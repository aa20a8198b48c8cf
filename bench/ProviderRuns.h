#pragma once

// The timed loops of the parts provider's benchmarks, shared by its runs on files and on a server.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "testsupport/RecordingObserver.h"
#include <ffsearch/providers/parts/CPdbDataProvider.h>

namespace ffsbench {

using ProviderMaker = std::function<std::unique_ptr<FreeFormSearch::CPdbDataProvider>()>;

// Registered gives `provider`, or null (and the benchmark skipped) when it lacks `partition`.
inline std::unique_ptr<FreeFormSearch::CPdbDataProvider> Registered(
    benchmark::State& state, std::unique_ptr<FreeFormSearch::CPdbDataProvider> provider, const char* partition) {
    if (provider->GetDSNames().count(partition) != 0) return provider;
    state.SkipWithError("the generated partition is not registered");
    return nullptr;
}

// TimeSearch times whole searches of `partition`: GetFirst, then GetNext with a fresh row per part
// until the last, on one provider made before the clock runs (and with it the symbol names cache).
// Skips the benchmark unless each search gives `parts` rows.
inline void TimeSearch(benchmark::State& state, const ProviderMaker& make, const char* partition, int parts) {
    const std::unique_ptr<FreeFormSearch::CPdbDataProvider> provider = make();
    if (!provider) return;
    ffstest::RecordingObserver observer;
    std::int64_t rows = 0;
    for (auto _ : state) {
        if (!provider->GetFirst(observer, partition)) {
            state.SkipWithError("GetFirst failed");
            return;
        }
        bool more = true;
        while (more) {
            SearchPlugin::CRow row;
            more = provider->GetNext(row);
            benchmark::DoNotOptimize(row.size());
            ++rows;
        }
    }
    if (rows != static_cast<std::int64_t>(state.iterations()) * parts) state.SkipWithError("parts were missed");
    state.counters["parts/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

// TimeFirstRow times GetFirst and the first GetNext on a provider made for each search outside the
// clock.
inline void TimeFirstRow(benchmark::State& state, const ProviderMaker& make, const char* partition) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<FreeFormSearch::CPdbDataProvider> provider = make();
        if (!provider) return;
        ffstest::RecordingObserver observer;
        SearchPlugin::CRow row;
        state.ResumeTiming();
        if (!provider->GetFirst(observer, partition) || !provider->GetNext(row) || row.empty()) {
            state.SkipWithError("no first row");
            return;
        }
        state.PauseTiming();
        provider.reset();
        state.ResumeTiming();
    }
}

}  // namespace ffsbench
