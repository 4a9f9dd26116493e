#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Helper threads started when first needed and kept for the life of the
// program. Run() offers one job to the first `helpers` helpers and runs it on
// the calling thread too; a helper that wakes while the job is still open
// joins in. Run() returns once the calling thread is through the job and
// every helper that joined has left it, so a helper kept off its core by
// other load never holds the caller up. The job must therefore be able to
// finish all its work on one thread, and must not throw.
class FastWorkers {
public:
    // The set the fast step shares.
    static FastWorkers& Shared();

    // The most helpers one job can have.
    static constexpr int MaxHelpers = 63;

    FastWorkers() = default;
    ~FastWorkers();
    FastWorkers(const FastWorkers&) = delete;
    FastWorkers& operator=(const FastWorkers&) = delete;

    void Run(const std::function<void()>& job, int helpers);

private:
    void Serve(int index);

    std::mutex runLock; // one job at a time, whoever calls
    std::mutex lock;
    std::condition_variable wake, left;
    const std::function<void()>* job = nullptr; // the open job, if any
    int allowed = 0;                            // helpers 0 .. allowed-1 may join it
    unsigned long generation = 0;
    // `generation` for helpers that watch it without the lock between jobs.
    std::atomic<unsigned long> published{0};
    int inside = 0; // helpers in the job
    bool quit = false;
    std::vector<std::thread> helpers;
};
