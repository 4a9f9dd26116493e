#pragma once
// The window's run, kept so that any of its steps can be shown again and the
// run taken up from there. Frames go to a run file of this process's own in
// the cache folder: one at the start, every `every`-th step, and one whenever
// the state before a step is not the state the last step left (an edit, dt,
// a constant, a switch), so that a step between two frames is rebuilt
// exactly by stepping on from the frame before it. The file never grows past
// its cap: the older half of it is thinned (every other interval frame there
// goes, again at each thinning), so the whole run stays reachable at coarser
// spacing further back while the recent part stays dense; the first frame is
// never dropped. When the disk is full, what is on disk stays (cut back to
// its last whole frame) and recording takes up again once a write succeeds.
// The file is removed with the history; a process that ends otherwise leaves
// it, with its note, for the next start to offer.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/global.h"
#include "run/run_file_format.h"
#include "run/run_file_reader.h"
#include "run/run_observer.h"

class RunHistory : public RunObserver {
public:
    using StepFunction = void (*)(StructureState&);
    static constexpr long long DefaultEvery = 100;
    static constexpr long long DefaultCapBytes = 1LL << 30;

    // $XDG_CACHE_HOME/orbelin, or ~/.cache/orbelin.
    static std::string DefaultFolder();
    // Histories in `folder` left by processes that have ended (nobody holds
    // them locked), newest first. None when the folder is not private.
    static std::vector<std::string> LeftBehind(const std::string& folder);
    // The note kept beside the history at `path` (what the window had
    // unsaved), empty when there is none.
    static std::string NoteOf(const std::string& path);
    // Removes a history left behind and its note.
    static void Discard(const std::string& path);

    // A history recording into a new file in `folder`, which must be a
    // private folder of the user's (made 0700 when missing). Histories left
    // there by others are left alone. Throws OutputError when the folder is
    // not private or the file cannot be made.
    RunHistory(StepFunction step, const std::string& folder, long long every = DefaultEvery,
               long long capBytes = DefaultCapBytes);
    // The history at `path`, left behind by a process that has ended, taken
    // over to go on recording: its last whole frame is the present. Throws
    // OutputError when it is in use or cannot be written, RunFileError when
    // it is no run file or holds no frame.
    static std::unique_ptr<RunHistory> Adopt(StepFunction step, const std::string& path,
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
    // The last step of a run is a frame of its own (Interrupt), so that a
    // history left behind ends where the run stopped; the next run of the
    // same structure drops it again.
    bool Finish(StructureState& s, long long step, RunEnd) override;
    // Why steps are not being kept now (a full disk), empty while they are.
    // Recording takes up again by itself once a write succeeds.
    const std::string& suspended() const { return suspended_; }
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
    // its steps go backwards; the history is then empty. `progress`, when
    // given, hears of the frames read (done of total) as it goes; when it
    // answers false the import stops with RunFileCancelled.
    void Import(const std::string& path, const RunFileProgress& progress = {});
    bool empty() const { return steps_.empty(); }
    long long firstStep() const; // the oldest step kept
    long long lastStep() const;  // the present: the last step done
    // The state after `step` steps, firstStep() <= step <= lastStep(), as
    // the run had it (the state a change made there, when one was).
    // Throws RunFileError when the file fails, or the fault a step throws.
    StructureState StateAt(long long step);
    // StateAt(step), which becomes the present: what came later is dropped.
    StructureState ContinueFrom(long long step);
    // Until the continued run takes its first step, ContinueFrom can be
    // taken back: the later steps stay in the file until then.
    bool MayUndoContinue() const { return pending_.active; }
    // Puts the history back as it was before ContinueFrom; false when
    // there is nothing to take back.
    bool UndoContinue();
    // Steps after `step` that continuing from it replaces.
    long long LaterThan(long long step) const { return present_ > step ? present_ - step : 0; }
    // Steps that cannot be rebuilt (their frames could not be written, or
    // were thinned away with a change they held): first and last of each.
    const std::vector<std::pair<long long, long long>>& gaps() const { return gaps_; }
    // Keeps `bytes` beside the history, replacing what was there.
    void WriteNote(const std::string& bytes);
    std::vector<long long> frameSteps() const { return steps_; }

    const std::string& path() const { return path_; }
    long long frameCount() const { return static_cast<long long>(steps_.size()); }
    // Frame k, 0 <= k < frameCount(), and its step. frame throws RunFileError.
    long long frameStep(long long k) const { return steps_[static_cast<std::size_t>(k)]; }
    RunFrame frame(long long k) const { return ReadFrame(k); }
    long long fileBytes() const;
    // Steps between two interval frames in the oldest part (grows as the file
    // is thinned).
    long long spacing() const { return spacing_; }

private:
    RunHistory(StepFunction step, long long every, long long capBytes);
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
    // The most steps between two neighbouring interval frames.
    long long WidestSpacing() const;
    bool Fail(const std::string& why);
    // A frame that could not be written: the run goes on unrecorded.
    bool Suspend(int error);
    void AddGap(long long first, long long last);
    // Drops what a ContinueFrom left for an undo: the run goes on from there.
    void ApplyCut();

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
    std::string suspended_;
    long long missedFrom_ = -1; // the step of a change that went unrecorded, -1: none
    long long lastWritten_ = -1; // the step of the last frame written
    std::vector<std::pair<long long, long long>> gaps_;
    struct Pending {
        bool active = false;
        long long keep = 0;     // frames the continued run keeps
        long long present = -1; // as it was before
        Fingerprint last;
        long long missedFrom = -1;
        long long lastWritten = -1;
        std::vector<std::pair<long long, long long>> gaps;
    } pending_;
};
