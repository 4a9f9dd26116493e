#include "model/fast_workers.h"

#include <algorithm>
#include <chrono>

#include <immintrin.h>

namespace {

// How long a helper stays awake for the next job after one ends. A run does
// a little other work between two steps (drawing, the listing); a helper
// still awake when the next step starts joins it at once instead of waiting
// to be woken by the system.
constexpr std::chrono::microseconds StayAwake{400};

} // namespace

FastWorkers& FastWorkers::Shared() {
    static FastWorkers workers(
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 7));
    return workers;
}

FastWorkers::FastWorkers(int count) {
    for (int i = 0; i < count; ++i)
        helpers.emplace_back([this] { Serve(); });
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

void FastWorkers::Run(const std::function<void()>& task) {
    std::lock_guard<std::mutex> one(runLock);
    {
        std::lock_guard<std::mutex> guard(lock);
        job = &task;
        ++generation;
        published.store(generation, std::memory_order_release);
    }
    wake.notify_all();
    task();
    std::unique_lock<std::mutex> guard(lock);
    job = nullptr; // closed: a helper waking from now on does not join
    left.wait(guard, [this] { return inside == 0; });
}

void FastWorkers::Serve() {
    unsigned long seen = 0;
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        if (generation == seen && !quit) {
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
        if (!task) continue; // closed before this helper woke
        ++inside;
        guard.unlock();
        (*task)();
        guard.lock();
        if (--inside == 0) left.notify_all();
    }
}
