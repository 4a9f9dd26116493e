#pragma once
// The window's run, kept so that any of its steps can be shown again and the
// run taken up from there. Frames go to a run file of this process's own in
// the cache folder: one at the start, every `every`-th step, and one whenever
// the state before a step is not the state the last step left (an edit, dt,
// a constant, a switch), so that a step between two frames is rebuilt
// exactly by stepping on from the frame before it. The file never grows past
// its cap: old frames are thinned (every other interval frame goes), and when
// that is not enough the oldest ones go. The file is removed with the history.

#include <chrono>
#include <string>
#include <vector>

#include "model/global.h"
#include "run/run_file_format.h"
#include "run/run_observer.h"

class RunHistory : public RunObserver {
public:
    using StepFunction = void (*)(StructureState&);
    static constexpr long long DefaultEvery = 100;
    static constexpr long long DefaultCapBytes = 1LL << 30;

    // $XDG_CACHE_HOME/orbelin, or ~/.cache/orbelin.
    static std::string DefaultFolder();

    // A history recording into a new file in `folder` (made 0700 when
    // missing). Files left there by a process that has ended go first.
    // Throws OutputError when the file cannot be made.
    RunHistory(StepFunction step, const std::string& folder, long long every = DefaultEvery,
               long long capBytes = DefaultCapBytes);
    ~RunHistory() override;
    RunHistory(const RunHistory&) = delete;
    RunHistory& operator=(const RunHistory&) = delete;

    // A run starts from `s` after `step` steps. When that is not where the
    // history stands (a new structure, or nothing recorded yet) it starts
    // anew; a change made since the last step is a frame of its own.
    bool Begin(StructureState& s, long long step) override;
    bool BeforeStep(StructureState& s, long long step) override;
    bool AfterStep(StructureState& s, long long step) override;
    bool Finish(StructureState&, long long, RunEnd) override { return error_.empty(); }
    std::string failure() const override { return error_; }
    std::string name() const override { return path_; }

    // Also a frame whenever this much stepping time has gone by since the
    // last (0: only every `every` steps), so that rebuilding a step never
    // takes much longer than that, however long a step takes.
    void setFrameInterval(double seconds) { frameSeconds_ = seconds; }

    // Forgets every step.
    void Clear();
    // Takes the run of the run file at `path` (orbelin-replay's, the Python
    // package's, a sweep's) as this history, its last frame the present.
    // Throws RunFileError when the file is no run file, holds no frame, or
    // its steps go backwards; the history is then empty.
    void Import(const std::string& path);
    bool empty() const { return steps_.empty(); }
    long long firstStep() const; // the oldest step kept
    long long lastStep() const;  // the present: the last step done
    // The state after `step` steps, firstStep() <= step <= lastStep(), as
    // the run had it (the state a change made there, when one was).
    // Throws RunFileError when the file fails, or the fault a step throws.
    StructureState StateAt(long long step);
    // StateAt(step), which becomes the present: what came later is dropped.
    StructureState ContinueFrom(long long step);

    const std::string& path() const { return path_; }
    long long frameCount() const { return static_cast<long long>(steps_.size()); }
    // Frame k, 0 <= k < frameCount(), and its step. frame throws RunFileError.
    long long frameStep(long long k) const { return steps_[static_cast<std::size_t>(k)]; }
    RunFrame frame(long long k) const { return ReadFrame(k); }
    long long fileBytes() const;
    // Steps between two interval frames now (grows as the file is thinned).
    long long spacing() const { return spacing_; }

private:
    struct Fingerprint {
        StructureRecordBytes record{};
        std::uint8_t switches = 0;
        bool operator==(const Fingerprint&) const = default;
    };
    static Fingerprint FingerprintOf(StructureState& s);
    bool Write(StructureState& s, long long step, FrameReason reason);
    RunFrame ReadFrame(long long k) const;
    // Keeps frames whose index `keep` says, in order, moved to the front.
    void Compact(const std::vector<bool>& keep);
    void Thin();
    bool Fail(const std::string& why);

    StepFunction step_;
    std::string path_;
    int fd_ = -1;
    long long every_;
    long long spacing_;
    long long capFrames_;
    std::vector<long long> steps_;           // step of each frame, in file order
    std::vector<FrameReason> reasons_;       // why each frame is there
    long long present_ = -1;                 // the last step done
    double frameSeconds_ = 0;
    std::chrono::steady_clock::time_point lastFrameTime_;
    Fingerprint last_;                       // the state the last step left
    // The last state rebuilt, to go on from when the next one asked for is
    // later (playback).
    long long cacheFrame_ = -1, cacheStep_ = -1;
    StructureState cache_;
    std::string error_;
};
