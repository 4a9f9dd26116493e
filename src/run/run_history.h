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
//
// A run file taken as the history (Import) is read where it is, never
// written: its frames come first, the history's own file holds only what
// comes after them, and a small file beside the history names it for a
// start that takes the history up again.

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
    // Removes a history left behind, its note and the name of the run file
    // it was imported from.
    static void Discard(const std::string& path);

    // A history recording into a new file in `folder`, which must be a
    // private folder of the user's (made 0700 when missing). Histories left
    // there by others are left alone. Throws OutputError when the folder is
    // not private or the file cannot be made.
    RunHistory(StepFunction step, const std::string& folder, long long every = DefaultEvery,
               long long capBytes = DefaultCapBytes);
    // The history at `path`, left behind by a process that has ended, taken
    // over to go on recording: its last whole frame is the present. A run
    // file it was imported from comes back with it when that file is as it
    // was; when it is gone or changed, only the history's own frames come
    // back. Throws OutputError when it is in use or cannot be written,
    // RunFileError when it is no run file or holds no frame (naming the
    // imported file when the frames were all there).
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
    // The file is held open and read in place; its frames cost the cache
    // nothing. Should it change while held, reading its frames throws
    // RunFileError. Throws RunFileError when the file is no run file, holds
    // no frame, or its steps go backwards; the history is then empty.
    // `progress`, when given, hears of the frames read (done of total) as it
    // goes; when it answers false the import stops with RunFileCancelled.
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
    // What the history's own file holds, in bytes (not an imported file).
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
    // Keeps frames whose index `keep` says, in order, moved to the front of
    // the own part.
    void Compact(const std::vector<bool>& keep);
    // Frames of the own file, after the imported ones.
    long long ownCount() const { return frameCount() - openedCount_; }
    // Drops every frame from index `keep` on.
    bool CutAt(long long keep);
    RunFrame ReadOpened(long long k) const;
    // Forgets the imported file and the name of it beside the history.
    void DropOpened();
    // Names the imported file beside the history; 0, or the errno.
    int KeepOpenedName() const;
    // Takes up the imported file named beside the history at `path_`: its
    // frames in use become the first; false (and `why`) when it is gone,
    // changed or not named well.
    bool TakeUpOpened(std::string& why);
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
    // The run file taken by Import, held open. Its size, time of change and
    // the checksums of its first and last frames tell it is still the same.
    struct Opened {
        std::string path;  // as it was named
        std::string where; // from the root, for a later start
        int fd = -1;
        long long size = 0, changed = 0, frames = 0;
        std::uint32_t firstSum = 0, lastSum = 0;
    } opened_;
    long long openedCount_ = 0;              // frames in use from it, first of all
    std::vector<std::uint32_t> openedSums_;  // the checksum of each of its frames as read first
    std::vector<long long> steps_;           // step of each frame, imported then own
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
