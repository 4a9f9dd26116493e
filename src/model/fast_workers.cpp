#include "model/fast_workers.h"

#include <algorithm>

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
