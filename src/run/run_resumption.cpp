/*
 * Decides whether a run file belongs to the run asked for, and puts a structure and its trajectory
 * back to one of that file's frames. The run file is the authority: the trajectory is kept as far
 * as it agrees with it and written anew from there. Mismatches are thrown as RunFileError, with a
 * message meant for the user.
 */
#include "run/run_resumption.h"

#include <filesystem>

#include "run/run_file_reader.h"
#include "run/trajectory_writer.h"
#include "storage/structure_file.h"

// Blockade is named either way, the other switches when set, as in "taon, PE off, Blockade".
std::string SwitchText(const ModelSwitches& sw) {
    std::string text = sw.Zivuzudu ? "taon" : "gravon";
    if (sw.pe_off) text += ", PE off";
    if (sw.pes1_off) text += ", PES1 off";
    if (sw.pes2_off) text += ", PES2 off";
    if (sw.power_pe) text += ", power PE";
    text += sw.blockade ? ", Blockade" : ", no Blockade";
    return text;
}

RunFileReader::Check CheckSameRun(const std::string& record, const RunRequest& run, const RunFileProgress& progress) {
    std::error_code error;
    const auto size = std::filesystem::file_size(record, error);
    // A file that is absent or has no frame yields an empty Check rather than an error: there is
    // nothing to go on from.
    if (error || FramesIn(static_cast<long long>(size)) == 0) return {};
    const RunFileReader reader(record, progress);
    const long long every = run.every;
    if (reader.every() != every)
        throw RunFileError("'" + record + "' keeps a frame every " + std::to_string(reader.every()) +
                           " steps, not every " + std::to_string(every));
    if (reader.frameCount() == 0) return {};
    // Every frame the run goes on from is looked at: the run continues from
    // the last one before the first that fails.
    const RunFileReader::Check check = reader.checkFrames(-1, progress);
    // Also keeps the index check.whole - 1 below from going negative.
    if (check.whole == 0) throw RunFileError(check.fault);
    if (reader.frame(0).record != run.start.StructureRecord)
        throw RunFileError("'" + record + "' holds a run from another start than '" + run.startName + "'");
    // The switches are compared with the last whole frame, since they may change during a run. A
    // last step equal to the steps asked for passes: with 500 asked, 500 is accepted and 600
    // refused.
    const RunFrame last = reader.frame(check.whole - 1);
    if (SwitchByte(last.switches) != SwitchByte(run.switches))
        throw RunFileError("'" + record + "' holds a run with other switches (" + SwitchText(last.switches) + ")");
    if (last.step > run.steps)
        throw RunFileError("'" + record + "' is at step " + std::to_string(last.step) + " already, past --steps " +
                           std::to_string(run.steps));
    return check;
}

void TakeUpRun(StructureState& s, const RunFrame& from, const std::string& record, TrajectoryWriter* trajectory,
               const RunFileProgress& progress) {
    // The record must be in place first, as LoadStructureRecord gets nothing but the structure.
    s.StructureRecord = from.record;
    LoadStructureRecord(s);
    s.Switches = from.switches;
    if (!trajectory) return;
    int present = 0;
    for (int k = 1; k <= MaxSlots; ++k) present += s.IsPresent(k) ? 1 : 0;
    long long kept = -1;
    if (!trajectory->CutBack(from.step, present, kept)) return;
    // The part kept is checked against the run file's frames, each written
    // out again as the run wrote it; from the first that differs (an edit,
    // damage) the trajectory is written again from the run file.
    const RunFileReader reader(record, progress);
    // offset moves on by the size Holds reports, so it marks the end of the part found equal. A
    // kept of -1 means nothing to compare, and the frames are all written anew.
    long long offset = trajectory->FramesStart(), lastSame = -1;
    bool same = kept >= 0;
    for (long long k = 0; k < reader.frameCount(); ++k) {
        const RunFrame f = reader.frame(k);
        if (f.step > from.step) break;
        if (progress && k % 64 == 0 && !progress(k, reader.frameCount())) {
            trajectory->Close();
            throw RunFileCancelled("taking up '" + record + "' was stopped");
        }
        // Frames there for another reason, such as a change or an interruption, are neither
        // compared nor written, and leave offset where it is.
        if (f.reason != FrameReason::Start && f.reason != FrameReason::Every) continue;
        const StructureState at = reader.structure(k);
        long long size = 0;
        if (same && f.step <= kept && trajectory->Holds(offset, at, f.step, size)) {
            offset += size;
            lastSame = f.step;
            continue;
        }
        // Cuts once, at the first difference. If steps 0 and 100 agree and 200 does not, the
        // trajectory is cut after 100, then 200 and the later frames are written without
        // comparing.
        if (same && !trajectory->KeepOnly(offset, lastSame)) return;
        same = false;
        trajectory->WriteFrame(at, f.step);
    }
    // No frame differed, so what lies beyond the last equal one is dropped.
    if (same) trajectory->KeepOnly(offset, lastSame);
}
