#include "model/fast_workers.h"

#include <algorithm>
#include <chrono>

#include <immintrin.h>

namespace {

// How long a helper stays awake for the next job after one it took part in.
// A run does a little other work between two steps (drawing, the listing); a
// helper still awake when the next step starts joins it at once instead of
// waiting to be woken by the system.
constexpr std::chrono::microseconds StayAwake{400};

} // namespace

FastWorkers& FastWorkers::Shared() {
    static FastWorkers workers;
    return workers;
}

FastWorkers::~FastWorkers() {
    {
        std::lock_guard<std::mutex> guard(lock);
        quit = true;
    }
    wake.notify_all();
    for (std::thread& t : helpers)
        t.join();
}

void FastWorkers::Run(const std::function<void()>& task, int count) {
    std::lock_guard<std::mutex> one(runLock);
    count = std::clamp(count, 0, MaxHelpers);
    if (count == 0) {
        task();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        while (static_cast<int>(helpers.size()) < count) {
            const int index = static_cast<int>(helpers.size());
            helpers.emplace_back([this, index] { Serve(index); });
        }
        job = &task;
        allowed = count;
        ++generation;
        published.store(generation, std::memory_order_release);
    }
    wake.notify_all();
    task();
    std::unique_lock<std::mutex> guard(lock);
    job = nullptr; // closed: a helper waking from now on does not join
    left.wait(guard, [this] { return inside == 0; });
}

void FastWorkers::Serve(int index) {
    unsigned long seen = 0;
    bool tookPart = false; // in the last job: only then worth staying awake
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        if (generation == seen && !quit && tookPart) {
            guard.unlock();
            const auto until = std::chrono::steady_clock::now() + StayAwake;
            while (published.load(std::memory_order_acquire) == seen &&
                   std::chrono::steady_clock::now() < until)
                _mm_pause();
            guard.lock();
        }
        wake.wait(guard, [&] { return quit || generation != seen; });
        if (quit) return;
        seen = generation;
        const std::function<void()>* task = job;
        tookPart = task && index < allowed;
        if (!tookPart) continue; // closed before this helper woke, or not asked
        ++inside;
        guard.unlock();
        (*task)();
        guard.lock();
        if (--inside == 0) left.notify_all();
    }
}
