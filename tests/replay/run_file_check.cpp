// Checks run files and the outputs of orbelin-replay from the outside: the
// built tool on files written here, killed and resumed, on pipes, folders and
// devices, and two runs on one file.
//
//   run_file_check TOOL WORKDIR record|resume|threads|refused-outputs|lock|
//                  leftover|bad-start|cannot-open|export|signals

#include <sys/file.h>

#include "replay_harness.h"
#include "run/run_file_format.h"
#include "run/run_file_reader.h"

namespace {

// The state of `start` loaded as from its file, after each of `steps` steps
// with `sw` (none at or past a fault).
std::map<long long, StructureState> InProcess(StructureState s, const ModelSwitches& sw,
                                              const std::vector<long long>& steps) {
    // One copy is stepped forward and saved at each wanted step, so the steps have to come in
    // ascending order: for 0, 3, 4 the inner loop runs zero, three and then one step. A smaller
    // number after a larger one would store the later state under the earlier step.
    std::map<long long, StructureState> states;
    // The state goes through its record and back before the first step, so that it starts from
    // what the file holds, as the tool does, and not from the values set in memory.
    FillStructureRecord(s);
    LoadStructureRecord(s);
    // The switches are set after the load, so that nothing the load does to them can replace those
    // asked for.
    s.Switches = sw;
    long long done = 0;
    for (const long long want : steps) {
        try {
            for (; done < want; ++done) FastIntegrationStep(s);
        } catch (const ArithmeticFault&) {
            // The step that threw yields no entry, so the map ends at the last wanted step before
            // the fault. CheckRunFile then finds no state for later frames and skips their
            // comparison.
            return states;
        }
        states[want] = s;
    }
    return states;
}

// What a frame of a run file should say of itself; the structure in it is not listed here but
// recomputed by InProcess from the step.
struct Expectation {
    long long step;
    FrameReason reason;
};

// The run file holds exactly these frames, each with the in-process state's record.
void CheckRunFile(const fs::path& file, const StructureState& start, const ModelSwitches& sw, long long every,
                  const std::vector<Expectation>& frames) {
    const std::string name = file.filename().string() + ": ";
    try {
        const RunFileReader reader(file.string());
        Check(reader.every() == every, name + "every in the header");
        Check(reader.frameCount() == static_cast<long long>(frames.size()),
              name + std::to_string(reader.frameCount()) + " frames, not " + std::to_string(frames.size()));
        // The size is compared exactly, so bytes after the last whole frame fail here even though
        // the reader ignores them when it counts.
        Check(fs::file_size(file) == RunHeaderSize + frames.size() * RunFrameSize, name + "size");
        std::vector<long long> steps;
        // The steps come from the expected frames and not from the file, so a wrong step in the
        // file cannot steer the state it is compared with.
        for (const Expectation& e : frames) steps.push_back(e.step);
        auto states = InProcess(start, sw, steps);
        // Stops at the shorter of the two lists. A wrong frame count has already failed above, and
        // the frames both sides have are still compared without reading past either end.
        for (long long k = 0; k < std::min<long long>(reader.frameCount(), static_cast<long long>(frames.size())); ++k) {
            const RunFrame f = reader.frame(k);
            const Expectation& e = frames[static_cast<std::size_t>(k)];
            const std::string at = name + "frame " + std::to_string(k) + ": ";
            Check(f.step == e.step && f.reason == e.reason, at + "step " + std::to_string(f.step) + ", reason " +
                                                                std::to_string(static_cast<int>(f.reason)));
            Check(SwitchByte(f.switches) == SwitchByte(sw), at + "switches");
            auto found = states.find(e.step);
            // No state exists when the in-process run met a fault before this step; step, reason
            // and switches have been checked by then.
            if (found == states.end()) continue;
            // Stepping changes the fields of the state, so its record is filled again before the
            // bytes are compared.
            FillStructureRecord(found->second);
            Check(f.record == found->second.StructureRecord, at + "the structure as run in-process");
        }
    } catch (const OrbelinError& e) {
        // A file that cannot be read counts as one failed check, and the rest of the case still
        // runs.
        Check(false, name + e.what());
    }
}

// The frames a run of `steps` steps should leave: step 0, every multiple of `every`, and a closing
// frame with reason `last` only when the run ends between two multiples. 25 steps every 10 give 0,
// 10, 20 and 25; 20 steps every 10 end on the Every frame at 20, and `last` is not used.
std::vector<Expectation> Regular(long long steps, long long every, FrameReason last = FrameReason::End) {
    std::vector<Expectation> frames{{0, FrameReason::Start}};
    for (long long n = every; n <= steps; n += every) frames.push_back({n, FrameReason::Every});
    if (steps % every != 0) frames.push_back({steps, last});
    return frames;
}

// Goes from whole runs to broken files: runs that end normally, one ended by a fault, one stopped
// by SIGINT, and then that last file damaged step by step. The later parts use the file the
// earlier ones left, so their order matters.
void CheckRecord() {
    const fs::path in = Dir / "grid.orbl", out = Dir / "out.orbl", run = Dir / "run.orbr";
    const StructureState start = MovingGrid();
    Write(start, in);
    struct Case {
        long long steps, every;
    };
    // The pairs cover a run ending between frames, one ending on a frame, a frame at each step, an
    // interval longer than the run (frames 0 and 6) and no steps at all (frame 0 alone).
    for (const Case c : {Case{25, 10}, Case{20, 10}, Case{3, 1}, Case{6, 40}, Case{0, 3}}) {
        const Outcome o = Run({in.string(), out.string(), "--steps", std::to_string(c.steps), "--record",
                               run.string(), "--every", std::to_string(c.every)});
        Check(o.status == 0 && o.err.empty(), "recorded run exits 0: " + o.err);
        CheckRunFile(run, start, ModelSwitches{}, c.every, Regular(c.steps, c.every));
        // The last frame is what OUT holds.
        const RunFileReader reader(run.string());
        const RunFrame last = reader.frame(reader.frameCount() - 1);
        const auto outBytes = Bytes(out);
        // The form of std::equal with four iterators also compares the lengths, so a longer or
        // shorter OUT fails too.
        Check(std::equal(last.record.begin(), last.record.end(), outBytes.begin(), outBytes.end()),
              "the last frame is OUT");
    }

    // A fault: the last completed step closes the file.
    const fs::path collide = Dir / "collide.orbl";
    Write(Collision(), collide);
    // These must be the same switches as in --off below: they are both compared with the switch
    // byte of each frame and used for the in-process steps.
    ModelSwitches off;
    off.pe_off = off.pes1_off = off.pes2_off = true;
    const Outcome fault = Run({collide.string(), out.string(), "--steps", "10", "--off", "pe,pes1,pes2",
                               "--record", run.string(), "--every", "3"});
    Check(fault.status == 1, "a fault exits 1");
    // Particle 1 goes from -2 to 0 in four steps of 0.5, so step 4 is the last one completed. With
    // a frame every 3 steps that leaves 0 and 3, and the fault adds 4.
    CheckRunFile(run, Collision(), off, 3,
                 {{0, FrameReason::Start}, {3, FrameReason::Every}, {4, FrameReason::Fault}});

    // A stop: the last completed step, after the frames every 5 steps.
    fs::remove(run);
    // The step count is far more than can finish while the check waits, so the run is still going
    // when the signal comes. The file of the fault run is removed first: it has three frames
    // already and would end the wait below at once.
    const pid_t pid = Start({in.string(), out.string(), "--steps", "100000000", "--record", run.string(),
                             "--every", "5"});
    // Waits up to 10 s for three frames, which are steps 0, 5 and 10. That is why at least 10
    // completed steps are expected afterwards.
    for (int waited = 0; waited < 1000 && (!fs::exists(run) || fs::file_size(run) < RunHeaderSize + 3 * RunFrameSize);
         ++waited)
        usleep(10000);
    kill(pid, SIGINT);
    const Outcome stopped = Finish(pid);
    const long long k = StepsIn(stopped.err);
    Check(stopped.status == 130 && k >= 10, "stopped after " + std::to_string(k) + " steps: " + stopped.err);
    // The step the tool names in its message decides which frames are expected. If it stopped on a
    // multiple of 5, Regular expects no further frame, so no frame with reason Interrupt.
    CheckRunFile(run, start, ModelSwitches{}, 5, Regular(k, 5, FrameReason::Interrupt));

    // A torn or damaged last frame is not counted; one in the middle is refused.
    const long long whole = RunFileReader(run.string()).frameCount();
    {
        // 1000 bytes are less than one frame, as the structure record alone is longer than that.
        std::ofstream(run, std::ios::binary | std::ios::app) << std::string(1000, 'x');
    }
    Check(RunFileReader(run.string()).frameCount() == whole, "a torn frame at the end is ignored");
    // Cuts the torn bytes off again, so that the next damage falls on a frame that really is the
    // last one in the file.
    fs::resize_file(run, RunHeaderSize + static_cast<std::uintmax_t>(whole) * RunFrameSize);
    // Overwrites one byte inside a frame. The file is opened for reading and writing together,
    // because opening it for output alone would empty it.
    auto flip = [&](long long frame) {
        std::fstream f(run, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(RunHeaderSize + static_cast<std::size_t>(frame) * RunFrameSize + 500));
        f.put('\x5a');
    };
    // Damage in the last frame looks like a write cut short, so the reader counts one frame less
    // and does not throw.
    flip(whole - 1);
    Check(RunFileReader(run.string()).frameCount() == whole - 1, "a damaged last frame is ignored");
    flip(1);
    bool refused = false;
    // The refusal may come from opening the file or from reading the frame; both are inside the
    // try, and the message has to name frame 1.
    try {
        RunFileReader(run.string()).frame(1);
    } catch (const RunFileError& e) {
        refused = std::string(e.what()).find("frame 1 is damaged") != std::string::npos;
    }
    Check(refused, "a damaged frame in the middle is refused");
    std::ofstream(Dir / "text.orbr") << "not a run file\n";
    refused = false;
    try {
        RunFileReader((Dir / "text.orbr").string());
    } catch (const RunFileError& e) {
        refused = std::string(e.what()) == "'" + (Dir / "text.orbr").string() + "' is not a run file";
    }
    Check(refused, "another file is no run file");
}

// Waits until `file` holds at least `frames` whole frames (or the tool ended).
void AwaitFrames(const fs::path& file, long long frames, pid_t pid) {
    // At most 3000 waits of 5 ms, about 15 s; after that the caller goes on with whatever the file
    // holds.
    for (int waited = 0; waited < 3000; ++waited) {
        // The file may not exist yet when the tool has just started. The error code turns that
        // into another round of waiting instead of an exception.
        std::error_code error;
        const auto size = fs::file_size(file, error);
        if (!error && FramesIn(static_cast<long long>(size)) >= frames) return;
        int raw = 0;
        // This collects the ended process. A later Finish then has no child to wait for, its raw
        // status stays 0 and it reports status 0, so CheckResume does not count that round as a
        // kill.
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            // Finished already: let the caller's Finish see nothing to wait for.
            return;
        }
        usleep(5000);
    }
}

// Each part makes a reference with a run that is not interrupted, then compares the bytes of the
// interrupted and resumed files with it. Equal bytes show that resuming neither loses, repeats nor
// recomputes anything differently.
void CheckResume() {
    const fs::path in = Dir / "grid.orbl";
    const StructureState start = MovingGrid();
    Write(start, in);
    for (const char* ext : {".xyz", ".csv"}) {
        const fs::path refOut = Dir / "ref.orbl", refRun = Dir / "ref.orbr", refTraj = Dir / (std::string("ref") + ext);
        const fs::path out = Dir / "out.orbl", run = Dir / "run.orbr", traj = Dir / (std::string("run") + ext);
        // Both runs get the same settings and differ only in their output paths, which the byte
        // comparison needs. 901 steps with a frame every 2 give steps 0 to 900 and a last one at
        // 901, 452 frames in all, so the counts awaited below lie inside the run.
        auto args = [&](const fs::path& o, const fs::path& r, const fs::path& t) {
            return std::vector<std::string>{in.string(), o.string(), "--steps", "901", "--every", "2",
                                            "--record", r.string(), "--trajectory", t.string(), "--checkpoint",
                                            "0.01"};
        };
        Check(Run(args(refOut, refRun, refTraj)).status == 0, std::string(ext) + ": the uninterrupted run");
        for (const fs::path& p : {out, run, traj}) fs::remove(p);
        // Killed at several moments, from before the first frame to late in
        // the run, each time resumed; the last resume runs to the end.
        std::vector<std::string> resume = args(out, run, traj);
        resume.push_back("--resume");
        // The first start has no --resume and is killed straight after the fork, so the resume
        // that follows may find no run file at all.
        const pid_t first = Start(args(out, run, traj));
        kill(first, SIGKILL);
        Finish(first);
        int killed = 0;
        // The counts are of frames in the whole file, including those of earlier rounds. A round
        // may find its count reached already and kill the tool soon after its start.
        for (const long long frames : {1, 2, 9, 10, 60, 200}) {
            const pid_t pid = Start(resume);
            AwaitFrames(run, frames, pid);
            kill(pid, SIGKILL);
            // Finish gives -1 for a process ended by a signal, so this counts the rounds in which
            // the kill came before the tool ended by itself.
            killed += Finish(pid).status == -1 ? 1 : 0;
        }
        Check(killed == 6, std::string(ext) + ": every kill came during the run, not " + std::to_string(killed));
        // A stop by Ctrl+C, resumed too.
        const pid_t stopped = Start(resume);
        // The 300th frame is step 598, about two thirds of the run, so there are steps left both
        // for the signal to interrupt and for the last resume to do.
        AwaitFrames(run, 300, stopped);
        kill(stopped, SIGINT);
        Finish(stopped);
        const Outcome last = Run(resume);
        Check(last.status == 0 && last.err.empty(), std::string(ext) + ": the resumed run ends: " + last.err);
        Check(Bytes(out) == Bytes(refOut), std::string(ext) + ": OUT as uninterrupted");
        Check(Bytes(run) == Bytes(refRun), std::string(ext) + ": the run file as uninterrupted");
        Check(Bytes(traj) == Bytes(refTraj), std::string(ext) + ": the trajectory as uninterrupted");
        // Resuming a finished run changes nothing.
        Check(Run(resume).status == 0 && Bytes(run) == Bytes(refRun) && Bytes(traj) == Bytes(refTraj) &&
                  Bytes(out) == Bytes(refOut),
              std::string(ext) + ": a finished run resumed stays as it is");
        // A number edited by hand in the part of the trajectory a resume
        // keeps is found against the run file, and written again from it.
        auto edited = Bytes(traj);
        // Starting a third of the way in keeps the edit away from the beginning and the end of the
        // file. Only 1 to 8 are taken, so that adding one gives another digit: a 3 becomes a 4, an
        // 8 becomes a 9, and the length stays the same.
        auto digit = std::find_if(edited.begin() + static_cast<std::ptrdiff_t>(edited.size() / 3), edited.end(),
                                  [](unsigned char c) { return c >= '1' && c <= '8'; });
        ++*digit;
        std::ofstream(traj, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(edited.data()), static_cast<std::streamsize>(edited.size()));
        // The run was finished before the edit, so the numbers can be put right without any new
        // steps; the run file itself must not change.
        const Outcome fixed = Run(resume);
        Check(fixed.status == 0 && Bytes(traj) == Bytes(refTraj) && Bytes(run) == Bytes(refRun),
              std::string(ext) + ": an edited number in the trajectory is written again: " + fixed.err);
    }

    // A run ended by a full disk (a file-size limit here): its run file ends
    // on a whole frame, and the resume ends it as a run never stopped.
    {
        const fs::path refOut = Dir / "full-ref.orbl", refRun = Dir / "full-ref.orbr", out = Dir / "full.orbl",
                       run = Dir / "full.orbr";
        // 60 steps with a frame every 3 give 21 frames, well past the limit of eight set below.
        const std::vector<std::string> plain = {in.string(), refOut.string(), "--steps", "60", "--every", "3",
                                                "--record", refRun.string()};
        Check(Run(plain).status == 0, "the uninterrupted run");
        fs::remove(run);
        std::vector<std::string> args = {in.string(), out.string(), "--steps", "60", "--every", "3",
                                         "--record", run.string()};
        // Leaves room for eight frames and 100 bytes of the ninth, so the failing write can leave
        // a torn piece behind. The size check below requires that piece to be gone.
        const Outcome full = Run(args, RunHeaderSize + 8 * RunFrameSize + 100);
        Check(full.status == 1 && full.err.find(std::strerror(EFBIG)) != std::string::npos,
              "the full disk ends the run: " + full.err);
        Check(fs::file_size(run) == RunHeaderSize + 8 * RunFrameSize, "the run file ends on its last whole frame");
        // The limit was set in the child process only, so this run has none. The eight whole
        // frames are steps 0 to 21, and the rest is computed anew.
        args.push_back("--resume");
        Check(Run(args).status == 0, "the resume ends the run");
        Check(Bytes(run) == Bytes(refRun) && Bytes(out) == Bytes(refOut), "as a run never stopped");
    }

    // A resume with other settings than the run file's is refused and changes nothing.
    const fs::path out = Dir / "out.orbl", run = Dir / "run.orbr", other = Dir / "other.orbl";
    // The same grid with one particle moved by 1, so the settings agree with the run file and only
    // the start differs.
    StructureState moved = MovingGrid();
    moved.X[1] += 1;
    Write(moved, other);
    // Works on the files the .csv round left behind, whose run is complete at step 901. That step
    // is the one named in the refusal of --steps 100.
    const std::vector<std::string> base = {"--steps", "901", "--every", "2", "--record", run.string(), "--resume"};
    struct Refusal {
        std::vector<std::string> args;
        std::string says;
    };
    // Each entry differs from the finished run in one thing: the switches, the frame interval, the
    // start or the number of steps.
    const std::vector<Refusal> refusals = {
        {{in.string(), out.string(), "--kind", "taon"}, "holds a run with other switches (gravon, Blockade)"},
        {{in.string(), out.string(), "--every", "5"}, "keeps a frame every 2 steps, not every 5"},
        {{other.string(), out.string()}, "holds a run from another start than"},
        {{in.string(), out.string(), "--steps", "100"}, "is at step 901 already, past --steps 100"},
    };
    // Read once before the loop: as no refusal may change the files, the same bytes serve for all
    // of them.
    const auto runBefore = Bytes(run), outBefore = Bytes(out);
    for (const Refusal& r : refusals) {
        std::vector<std::string> a = base;
        // The later --every or --steps is the one in force.
        a.insert(a.end(), r.args.begin(), r.args.end());
        const Outcome o = Run(a);
        Check(o.status == 2 && o.err.find(r.says) != std::string::npos, "refused: " + o.err);
        Check(Bytes(run) == runBefore && Bytes(out) == outBefore, "a refused resume changes nothing: " + r.says);
    }

    // A damaged frame in the middle: the run goes on from the frame before
    // it and ends as a run never stopped, a file --export reads. A damaged
    // frame 0 is refused, naming it, and changes nothing.
    {
        const fs::path refOut = Dir / "mid-ref.orbl", refRun = Dir / "mid-ref.orbr", mid = Dir / "mid.orbl",
                       midRun = Dir / "mid.orbr";
        Check(Run({in.string(), refOut.string(), "--steps", "60", "--every", "3", "--record", refRun.string()})
                      .status == 0,
              "the uninterrupted run");
        fs::copy_file(refRun, midRun, fs::copy_options::overwrite_existing);
        auto flip = [&](long long k) {
            std::fstream f(midRun, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(static_cast<std::streamoff>(FrameOffset(k) + 500));
            f.put('\x5a');
        };
        // Frame 8 is step 24, as frames are 3 steps apart. The last good one before it is frame 7
        // at step 21, the step the message has to name.
        flip(8);
        const std::vector<std::string> again = {in.string(), mid.string(), "--steps", "60", "--every", "3",
                                                "--record", midRun.string(), "--resume"};
        const Outcome o = Run(again);
        Check(o.status == 0 && o.err.find("frame 8 is damaged; the run goes on from step 21 (frame 7)") !=
                                   std::string::npos,
              "a damaged frame is rebuilt: " + o.err);
        // OUT did not come from the reference run, so this also shows that the steps from 21 to 60
        // were really computed again.
        Check(Bytes(midRun) == Bytes(refRun) && Bytes(mid) == Bytes(refOut), "as a run never stopped");
        const Outcome exported = Run({"--export", midRun.string(), (Dir / "mid.xyz").string()});
        Check(exported.status == 0, "the resumed run file exports: " + exported.err);
        // No frame comes before frame 0 to go on from, so this damage must end in status 2 and not
        // in a rebuild.
        flip(0);
        const auto damaged = Bytes(midRun);
        const Outcome first = Run(again);
        Check(first.status == 2 && first.err.find("frame 0 is damaged") != std::string::npos,
              "a damaged frame 0 is refused: " + first.err);
        Check(Bytes(midRun) == damaged, "and changes nothing");
    }
}

// The run file of one thread is kept and the one of two threads compared with it byte by byte, so
// even a difference in the last bit of a coordinate fails.
void CheckThreads() {
    const fs::path in = Dir / "grid.orbl";
    Write(MovingGrid(), in);
    std::vector<unsigned char> first;
    for (const char* n : {"1", "2"}) {
        const fs::path run = Dir / (std::string("run") + n + ".orbr");
        const Outcome o = Run({in.string(), (Dir / "out.orbl").string(), "--steps", "40", "--every", "3",
                               "--threads", n, "--record", run.string()});
        Check(o.status == 0, std::string("--threads ") + n + ": " + o.err);
        if (first.empty()) first = Bytes(run);
        else Check(Bytes(run) == first && !first.empty(), "1 and 2 threads give the same run file");
    }
}

// Waits at most `seconds` for the tool; kills it and fails when it hangs.
Outcome FinishWithin(pid_t pid, int seconds, const std::string& what) {
    // 100 polls of 10 ms for each second allowed.
    for (int waited = 0; waited < seconds * 100; ++waited) {
        // waitid also returns 0 when the process is still running, and then si_pid is 0. Comparing
        // si_pid with the pid tells the two apart.
        siginfo_t info{};
        // Ended, and left for Finish to collect.
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return Finish(pid);
        usleep(10000);
    }
    // Reached only when the time is up. The process is killed before Finish, which would otherwise
    // wait for as long as the tool hangs.
    kill(pid, SIGKILL);
    Check(false, what + ": hangs");
    return Finish(pid);
}

// Opening a FIFO for writing normally blocks until someone reads from it, so a tool that did not
// look first would hang here. Each run is therefore limited to 10 s.
void CheckRefusedOutputs() {
    const fs::path in = Dir / "grid.orbl", fifo = Dir / "pipe.orbr", folder = Dir / "folder.xyz";
    Write(MovingGrid(), in);
    // mkfifo fails when the name exists, so one left by an earlier run in the same folder goes
    // first.
    fs::remove(fifo);
    mkfifo(fifo.c_str(), 0644);
    fs::create_directories(folder);
    struct Case {
        std::string option; // "" for OUT
        fs::path target;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", fifo, "is a FIFO"},           {"", folder, "is a folder"},
        {"", "/dev/null", "is a device"},  {"--record", fifo, "is a FIFO"},
        {"--record", folder, "is a folder"}, {"--record", "/dev/null", "is a device"},
        {"--trajectory", Dir / "pipe.xyz", "is a FIFO"}, {"--trajectory", folder, "is a folder"},
    };
    fs::remove(Dir / "pipe.xyz");
    mkfifo((Dir / "pipe.xyz").c_str(), 0644);
    for (const Case& c : cases) {
        const fs::path out = c.option.empty() ? c.target : Dir / "out.orbl";
        // Both files are removed before each case, so that their absence afterwards shows that
        // this run did not create them.
        fs::remove(Dir / "out.orbl");
        fs::remove(Dir / "other.orbr");
        std::vector<std::string> args = {in.string(), out.string(), "--steps", "5", "--record", (Dir / "other.orbr").string()};
        if (!c.option.empty()) {
            // Keeps IN, OUT, --steps and 5 and drops the usual --record, so the option is given
            // once, with the target under test.
            if (c.option == "--record") args.resize(4);
            args.insert(args.end(), {c.option, c.target.string()});
        }
        const std::string what = (c.option.empty() ? "OUT" : c.option) + " " + c.reason;
        const Outcome o = FinishWithin(Start(args), 10, what);
        // Compares the whole of stderr, so a second message or another wording fails as well.
        Check(o.status == 2 && o.err == "orbelin-replay: cannot open '" + c.target.string() + "': " + c.reason + "\n",
              what + ": " + o.err);
        Check(!fs::exists(Dir / "out.orbl") && !fs::exists(Dir / "other.orbr"), what + ": nothing else written");
    }
}

// The process that holds `file`'s lock is named; the second run writes nothing.
void CheckLock() {
    const fs::path in = Dir / "grid.orbl", out = Dir / "out.orbl", run = Dir / "run.orbr", traj = Dir / "t.xyz";
    Write(MovingGrid(), in);
    for (const fs::path& p : {out, run, traj}) fs::remove(p);
    const pid_t first = Start({in.string(), out.string(), "--steps", "100000000", "--record", run.string(),
                               "--trajectory", traj.string(), "--every", "5"});
    // Two frames in the run file show that the first run is past opening it before the second one
    // tries.
    AwaitFrames(run, 2, first);
    const std::string holder = "is being written by process " + std::to_string(first) + " (orbelin-replay)";
    const fs::path out2 = Dir / "out2.orbl", run2 = Dir / "run2.orbr", traj2 = Dir / "t2.xyz";
    // The first three share exactly one file with the running tool: OUT, the run file or the
    // trajectory. The fourth tries to resume the run that is still being written.
    const std::vector<std::vector<std::string>> second = {
        {in.string(), out.string(), "--steps", "5", "--record", run2.string(), "--trajectory", traj2.string()},
        {in.string(), out2.string(), "--steps", "5", "--record", run.string(), "--trajectory", traj2.string()},
        {in.string(), out2.string(), "--steps", "5", "--record", run2.string(), "--trajectory", traj.string()},
        {in.string(), out2.string(), "--steps", "5", "--record", run.string(), "--resume"},
    };
    for (const auto& args : second) {
        const auto runBefore = Bytes(run);
        const Outcome o = Run(args);
        Check(o.status == 2 && o.err.find(holder) != std::string::npos, "the other run is named: " + o.err);
        for (const fs::path& p : {out2, run2, traj2}) Check(!fs::exists(p), p.filename().string() + " not written");
        // The first run still has its own stderr file open. Without the name in place, the next
        // Start creates a new file instead of emptying the one in use.
        fs::remove(Dir / "stderr.txt");
    }
    kill(first, SIGINT);
    const Outcome o = Finish(first);
    Check(o.status == 130, "the first run goes on undisturbed: " + o.err);
    const RunFileReader reader(run.string());
    // The reader leaves a damaged last frame out of its count, so a count equal to the one worked
    // out from the size means the last frame is good. More than two frames show that the run went
    // on after the two awaited.
    Check(FramesIn(static_cast<long long>(fs::file_size(run))) == reader.frameCount() && reader.frameCount() > 2,
          "its run file holds whole frames only");
}

// A temporary file left by a killed save goes with the next save in its
// folder; anything else stays.
void CheckLeftover() {
    const fs::path in = Dir / "grid.orbl", out = Dir / "out.orbl";
    Write(MovingGrid(), in);
    // Creates a file and, when `old` is set, moves its time of change back by an hour, so that age
    // can be tested without waiting.
    auto make = [&](const char* name, bool old) {
        const fs::path p = Dir / name;
        std::ofstream(p) << "partial";
        if (old) fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return p;
    };
    // Each of the other four differs from the stale file in one way: one is new, one is locked,
    // one has seven characters after the dash instead of six, and one has text before the prefix.
    const fs::path stale = make(".orbelin-Ab12Cd", true), fresh = make(".orbelin-Zz99Yy", false),
                   held = make(".orbelin-Lk00Lk", true), other = make(".orbelin-notours", true),
                   mine = make("notes.orbelin-Ab12Cd", true);
    // A save in progress holds its temporary file locked.
    const int fd = open(held.c_str(), O_RDONLY);
    // The lock belongs to this descriptor and lasts until it is closed, so the descriptor stays
    // open until the run is over.
    flock(fd, LOCK_EX);
    const Outcome o = Run({in.string(), out.string(), "--steps", "1"});
    Check(o.status == 0, "the run saves: " + o.err);
    Check(!fs::exists(stale), "the stale temporary file is gone");
    for (const fs::path& p : {fresh, held, other, mine}) Check(fs::exists(p), p.filename().string() + " stays");
    close(fd);
    std::size_t temporaries = 0;
    for (const auto& entry : fs::directory_iterator(Dir))
        temporaries += entry.path().filename().string().rfind(".orbelin-", 0) == 0 ? 1 : 0;
    // The three are the fresh, the locked and the seven-character file. The fifth does not begin
    // with the prefix and is not counted, so a fourth would be one the save itself left.
    Check(temporaries == 3, "the save left no temporary file of its own");
}

// NaN or infinity in dt, a constant or a present particle: refused with
// exit 1, naming the place; in an absent slot it does not matter.
void CheckBadStart() {
    const fs::path in = Dir / "bad.orbl", out = Dir / "out.orbl";
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    struct Case {
        // Puts the bad value into a new MovingGrid, so no case sees the damage of another.
        std::function<void(StructureState&)> spoil;
        std::string says; // "" when the run goes on
    };
    // Slots 8, 41 and 60 are present in MovingGrid, which leaves out 7, 30 and 52. The last case
    // puts its NaN into slot 30, where it must not stop the run.
    const std::vector<Case> cases = {
        {[&](StructureState& s) { s.Uy[8] = nan; }, "slot 8: u(y) is NaN"},
        {[&](StructureState& s) { s.X[41] = inf; }, "slot 41: x is +inf"},
        {[&](StructureState& s) { s.Z[60] = -inf; }, "slot 60: z is -inf"},
        {[&](StructureState& s) { s.Dt = nan; }, "dt is NaN"},
        {[&](StructureState& s) { s.C2 = nan; }, "constant C2 is NaN"},
        {[&](StructureState& s) { s.A1 = -inf; }, "constant A1 is -inf"},
        {[&](StructureState& s) { s.D3 = inf; }, "constant D3 is +inf"},
        {[&](StructureState& s) { s.Present[30] = 0, s.X[30] = nan; }, ""},
    };
    for (const Case& c : cases) {
        StructureState s = MovingGrid();
        c.spoil(s);
        Write(s, in);
        // An OUT left by the case before would make the check that nothing was written fail.
        fs::remove(out);
        const Outcome o = Run({in.string(), out.string(), "--steps", "3"});
        if (c.says.empty()) {
            Check(o.status == 0, "NaN in an absent slot runs: " + o.err);
            continue;
        }
        Check(o.status == 1 && o.err == "orbelin-replay: " + in.string() + ": cannot run from this state: " + c.says + "\n",
              c.says + ": " + o.err);
        Check(!fs::exists(out), c.says + ": OUT not written");
    }
}

// Runs the tool as the user nobody when the check runs as root (who may read
// anything): the tool runs from a copy that nobody may reach.
Outcome RunAsNobody(const std::vector<std::string>& args) {
    // The process id in the name keeps checks that run at the same time from replacing each
    // other's copy.
    const fs::path copy = fs::path("/tmp") / ("orbelin-replay-nobody." + std::to_string(getpid()));
    fs::copy_file(Tool, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                              fs::perms::group_read | fs::perms::others_read);
    const std::string tool = Tool;
    // Start runs whatever Tool names, so setpriv takes its place for one run and gets the copied
    // tool as its first plain argument. The old value is put back before returning, as later runs
    // use it again. Start opens the files for stdout and stderr before the exec, still as root, so
    // the tool can write to them as nobody.
    Tool = "/usr/bin/setpriv";
    std::vector<std::string> all = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", copy.string()};
    all.insert(all.end(), args.begin(), args.end());
    const Outcome o = Run(all);
    Tool = tool;
    fs::remove(copy);
    return o;
}

void CheckCannotOpen() {
    const fs::path folder = fs::path("/tmp") / ("orbelin-open." + std::to_string(getpid()));
    fs::create_directories(folder);
    // Open to everyone, so that the refusal can come only from the permissions of the file itself
    // and not from the way to it.
    fs::permissions(folder, fs::perms::all);
    const fs::path in = folder / "secret.orbl", out = folder / "out.orbl";
    Write(MovingGrid(), in);
    fs::permissions(in, fs::perms::owner_read | fs::perms::owner_write);
    const bool root = geteuid() == 0;
    // Without any permission bits even the owner is refused. For root the bits do not count, which
    // is why that case goes through RunAsNobody with a file only its owner may read.
    if (!root) fs::permissions(in, fs::perms::none);
    const std::vector<std::string> args = {in.string(), out.string(), "--steps", "1"};
    const Outcome denied = root ? RunAsNobody(args) : Run(args);
    Check(denied.status == 2 && denied.err == "orbelin-replay: cannot open '" + in.string() + "': Permission denied\n",
          "the system's reason: " + denied.err);
    const Outcome missing = Run({(folder / "none.orbl").string(), out.string(), "--steps", "1"});
    Check(missing.status == 2 && missing.err == "orbelin-replay: cannot open '" + (folder / "none.orbl").string() +
                                                    "': No such file or directory\n",
          "missing: " + missing.err);
    // Opening a folder for reading succeeds, so the system gives no reason at that point and the
    // text is the tool's own.
    const Outcome isFolder = Run({folder.string(), out.string(), "--steps", "1"});
    Check(isFolder.status == 2 && isFolder.err == "orbelin-replay: cannot open '" + folder.string() + "': is a folder\n",
          "a folder: " + isFolder.err);
    Check(!fs::exists(out), "nothing written");
    fs::remove_all(folder);
}

// --export writes the trajectory the run would have written.
void CheckExport() {
    const fs::path in = Dir / "grid.orbl", collide = Dir / "collide.orbl", out = Dir / "out.orbl",
                   run = Dir / "run.orbr";
    Write(MovingGrid(), in);
    Write(Collision(), collide);
    for (const char* ext : {".xyz", ".csv"}) {
        const fs::path traj = Dir / (std::string("t") + ext), exported = Dir / (std::string("e") + ext);
        // One run ends normally and the other in a fault, so the exported file is compared for
        // both kinds of last frame.
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {in.string(), "--steps", "25", "--every", "10", "--kind", "taon"},
                 {collide.string(), "--steps", "10", "--every", "3", "--off", "pe,pes1,pes2"}}) {
            std::vector<std::string> a = args;
            // OUT goes second, right after IN, which is the order the tool expects.
            a.insert(a.begin() + 1, out.string());
            a.insert(a.end(), {"--record", run.string(), "--trajectory", traj.string()});
            // The status is not checked, because the colliding run ends with 1 by design; the
            // comparison below is what counts.
            Run(a);
            const Outcome o = Run({"--export", run.string(), exported.string()});
            Check(o.status == 0 && o.err.empty(), std::string(ext) + ": export: " + o.err);
            // Two empty files would be equal too, so the trajectory must also hold something.
            Check(Bytes(exported) == Bytes(traj) && !Bytes(traj).empty(),
                  std::string(ext) + ": the exported trajectory is the run's");
        }
    }
    const Outcome o = Run({"--export", (Dir / "none.orbr").string(), (Dir / "e.xyz").string()});
    Check(o.status == 2 && o.err.find("No such file or directory") != std::string::npos, "missing run file: " + o.err);

    // Frames reordered, each whole: refused as the window refuses them,
    // before the trajectory is touched.
    Run({in.string(), out.string(), "--steps", "12", "--record", run.string()});
    auto bytes = Bytes(run);
    // Swaps frame 3 with frame 9. The steps then read 0, 1, 2, 9, 4, and frame 4 is the first one
    // that goes back, as the message has to say.
    std::swap_ranges(bytes.begin() + FrameOffset(3), bytes.begin() + FrameOffset(4), bytes.begin() + FrameOffset(9));
    std::ofstream(run, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
    const fs::path kept = Dir / "kept.xyz";
    // The target exists beforehand with other contents, so a tool that emptied it before checking
    // the frames would be noticed.
    std::ofstream(kept) << "mine\n";
    const Outcome back = Run({"--export", run.string(), kept.string()});
    Check(back.status == 2 && back.err.find("goes back to step 4 at frame 4") != std::string::npos,
          "steps that go back are refused: " + back.err);
    Check(Bytes(kept) == std::vector<unsigned char>{'m', 'i', 'n', 'e', '\n'}, "the trajectory is left as it was");
}

// A run file holding `frames` whole frames of the run of `in` at steps 0,
// 1, 2, ..., then damage longer than a killed run leaves and 100 GB of
// holes: reading it takes a while, in proportion to the frames it holds.
void WriteLongRun(const fs::path& in, const fs::path& run, long long frames) {
    const fs::path start = Dir / "start.orbr";
    // A run of no steps gives a real frame 0 with the right switches and structure, which then
    // serves as the pattern for the others.
    Run({in.string(), (Dir / "start.orbl").string(), "--steps", "0", "--record", start.string()});
    RunFrame frame = RunFileReader(start.string()).frame(0);
    std::ofstream file(run, std::ios::binary | std::ios::trunc);
    const RunHeaderBytes header = EncodeRunHeader(1);
    file.write(reinterpret_cast<const char*>(header.data()), header.size());
    // Only step and reason change from frame to frame, and each frame is encoded anew so that its
    // bytes fit its contents. The structure stays that of step 0, which no reader can tell without
    // running the model.
    for (long long k = 0; k < frames; ++k) {
        frame.step = k;
        frame.reason = k == 0 ? FrameReason::Start : FrameReason::Every;
        const RunFrameBytes bytes = EncodeRunFrame(frame);
        file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Ten frames more than the reader's TailWindow, filled with one byte value, so that the damage
    // is longer than that window.
    file << std::string(static_cast<std::size_t>(RunFileReader::TailWindow + 10) * RunFrameSize, '\x5a');
    file.close();
    // Lengthens the file without writing: on file systems with sparse files the added part takes
    // no space and reads as zeros.
    fs::resize_file(run, 100ULL << 30);
}

// Whether the tool `pid` has `file` open.
bool HasOpen(pid_t pid, const fs::path& file) {
    std::error_code error;
    // With the error code a process that has ended gives an empty listing instead of an exception.
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code gone;
        // The links under /proc hold absolute paths, so the file's path is made absolute too. A
        // descriptor may close between the listing and this read; that gives an empty path, which
        // does not match.
        if (fs::read_symlink(fd.path(), gone) == fs::absolute(file)) return true;
    }
    return false;
}

// SIGTERM and SIGINT end the reading of a run file at once, with status
// 130, leaving the outputs as they were.
void CheckSignals() {
    const fs::path in = Dir / "grid.orbl", out = Dir / "out.orbl", run = Dir / "long.orbr",
                   exported = Dir / "long.xyz";
    Write(MovingGrid(), in);
    // 60000 whole frames make the reading long enough for the signal to arrive while it is going
    // on.
    WriteLongRun(in, run, 60000);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int signal;
    };
    const std::vector<Case> cases = {
        {"--export", {"--export", run.string(), exported.string()}, SIGTERM},
        {"--export", {"--export", run.string(), exported.string()}, SIGINT},
        {"--resume", {in.string(), out.string(), "--steps", "100000", "--record", run.string(), "--resume"}, SIGTERM},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.what) + " and " + (c.signal == SIGTERM ? "SIGTERM" : "SIGINT");
        fs::remove(exported);
        fs::remove(out);
        const pid_t pid = Start(c.args);
        // Waits up to 5 s until the tool has the run file open, so that the signal does not come
        // while the program is still starting.
        for (int waited = 0; waited < 5000 && !HasOpen(pid, run); ++waited) usleep(1000);
        kill(pid, c.signal);
        const auto sent = std::chrono::steady_clock::now();
        int raw = 0;
        // waitpid gives 0 while the tool runs. Polling it allows both the 5 s limit and a measure
        // of the time taken to within about a millisecond.
        while (waitpid(pid, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(5)) {
                kill(pid, SIGKILL);
                waitpid(pid, &raw, 0);
                Check(false, what + ": still reading 5 s after the signal");
                break;
            }
            usleep(1000);
        }
        const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        std::printf("%s: ended %.3f s after the signal\n", what.c_str(), took);
        // The loop has already collected the process, so Finish cannot be used and the message is
        // read here.
        std::ifstream errFile(Dir / "stderr.txt");
        const std::string err{std::istreambuf_iterator<char>(errFile), {}};
        // WIFEXITED tells a tool that caught the signal and returned 130 from one that the signal
        // killed outright.
        Check(WIFEXITED(raw) && WEXITSTATUS(raw) == 130 && err.find("interrupted") != std::string::npos,
              what + ": ends with status 130 saying so: " + err);
        Check(!fs::exists(out), what + ": OUT is not left behind");
        // Only the size is compared. A resume that had begun to cut off the damaged end would have
        // made the file shorter.
        Check(fs::file_size(run) == 100ULL << 30, what + ": the run file is left as it was");
    }
    fs::remove(run);
}

// An unknown name counts as a failure, so a mistyped case gives status 1 and does not pass without
// checking anything.
void Dispatch(const std::string& which) {
    if (which == "record") CheckRecord();
    else if (which == "resume") CheckResume();
    else if (which == "threads") CheckThreads();
    else if (which == "refused-outputs") CheckRefusedOutputs();
    else if (which == "lock") CheckLock();
    else if (which == "leftover") CheckLeftover();
    else if (which == "bad-start") CheckBadStart();
    else if (which == "cannot-open") CheckCannotOpen();
    else if (which == "export") CheckExport();
    else if (which == "signals") CheckSignals();
    else Check(false, "unknown case " + which);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: run_file_check TOOL WORKDIR CASE\n");
        return 2;
    }
    // Start passes this to execv, which does not search PATH, so it has to be a path to the tool.
    Tool = argv[1];
    Dir = argv[2];
    fs::create_directories(Dir);
    const std::string which = argv[3];
    try {
        Dispatch(which);
    } catch (const OrbelinError& e) {
        Check(false, std::string("uncaught: ") + e.what());
    }
    // Failed checks do not stop a case; they are counted and decide the status here. 0 means none
    // failed, 1 at least one, and 2 is kept for a wrong call.
    return Failures == 0 ? 0 : 1;
}
