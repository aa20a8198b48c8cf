#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace ffstest {

// RunTogether runs `body` on `threads` threads that all start it at the same moment, and waits
// for them, so that the calls in `body` race as closely as threads allow.
template <typename Body>
void RunTogether(int threads, Body body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&] {
            ++ready;
            while (ready.load() < threads) std::this_thread::yield();
            body();
        });
    }
    for (auto& thread : running) thread.join();
}

}  // namespace ffstest
