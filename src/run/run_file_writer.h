#pragma once
// Writes a run file (.orbr, see run_file_format.h) as a run goes: frames at
// the start, every `every`-th step, at each change of the switches or dt and
// at the end, appended one whole frame per write. The file stays locked while
// it is written.

#include <memory>
#include <optional>
#include <string>

#include "run/output_file.h"
#include "run/run_file_format.h"
#include "run/run_file_reader.h"
#include "run/run_observer.h"

class RunFileWriter : public RunObserver {
public:
    // A new run file at `path`, replacing what was there. Throws OutputError.
    static std::unique_ptr<RunFileWriter> Create(const std::string& path, long long every);
    // The same, for a file the caller has opened and locked already.
    static std::unique_ptr<RunFileWriter> Create(const std::string& path, long long every, LockedOutput file);

    // Takes up the run file at `path` to continue its run. `from` gets the
    // frame to continue from: the last whole one. A frame that only closed
    // the run (its end, a fault, a stop) is cut off, as is anything after
    // the last whole frame; the run then writes on as if never stopped.
    // A missing file, or one without a whole frame, starts anew (`from`
    // empty). Throws OutputError, or RunFileError when the file is no run
    // file or keeps frames at another interval. With `whole` (0 or more),
    // only the first `whole` frames are taken, those a check found whole and
    // in order (see CheckSameRun): the run goes on from the last of them.
    // `progress` is asked while the file is opened (see RunFileReader).
    static std::unique_ptr<RunFileWriter> Continue(const std::string& path, long long every,
                                                   std::optional<RunFrame>& from, LockedOutput file,
                                                   long long whole = -1, const RunFileProgress& progress = {});

    // As Continue, cut back so that frame `k` is the last. Throws
    // RunFileError naming the first of frames 0 to k that is damaged or
    // goes back, before anything is changed.
    static std::unique_ptr<RunFileWriter> ContinueAt(const std::string& path, long long k);

    bool Begin(StructureState& s, long long step) override;
    bool BeforeStep(StructureState& s, long long step) override;
    bool AfterStep(StructureState& s, long long step) override;
    bool Finish(StructureState& s, long long step, RunEnd end) override;
    bool Checkpoint() override;
    std::string failure() const override { return error_; }
    std::string name() const override { return path_; }

    long long every() const { return every_; }
    long long frameCount() const { return frames_; }

private:
    RunFileWriter(const std::string& path, LockedOutput file, long long every, long long frames);
    bool Write(StructureState& s, long long step, FrameReason reason);
    void Remember(const StructureState& s);
    bool Fail(int error);

    std::string path_;
    LockedOutput file_;
    long long every_;
    long long frames_;         // whole frames in the file
    long long lastStep_ = -1;  // of the last frame written, -1 when none
    std::uint8_t switches_ = 0;
    std::array<std::uint8_t, RealImageSize> dt_{};
    std::string error_;
};
