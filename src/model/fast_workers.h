#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Helper threads started once and kept for the life of the program: Run()
// hands one job to every helper, runs it on the calling thread too, and
// returns when all of them have finished it. The job must not throw.
class FastWorkers {
public:
    // The shared set: one helper per core beside the calling thread.
    static FastWorkers& Shared();

    explicit FastWorkers(int helpers);
    ~FastWorkers();
    FastWorkers(const FastWorkers&) = delete;
    FastWorkers& operator=(const FastWorkers&) = delete;

    int Threads() const { return static_cast<int>(helpers.size()) + 1; }
    void Run(const std::function<void()>& job);

private:
    void Serve();

    std::mutex runLock; // one job at a time, whoever calls
    std::mutex lock;
    std::condition_variable wake, finished;
    const std::function<void()>* job = nullptr;
    unsigned long generation = 0;
    int busy = 0;
    bool quit = false;
    std::vector<std::thread> helpers;
};
