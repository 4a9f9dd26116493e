// Checks orbelin-replay from the outside: runs the built tool on small
// structure files and compares what it writes with the model run in-process
// (over 10 steps: the reference model takes a while per step).
//
//   replay_check TOOL WORKDIR run|options|bad-arguments|fault|trajectory|
//                trajectory-fault|interrupt|disk-full|full-disk|threads|progress|help

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/errors.h"
#include "model/fast_step.h"
#include "model/global.h"
#include "model/integration.h"
#include "storage/structure_file.h"

#include "replay_harness.h"

namespace {

// Compares `count` bytes at the same offset in both buffers. If either is too short to hold the
// range, the answer is false, so a truncated output fails a check instead of being read past its
// end; the size tests must therefore stay ahead of memcmp.
bool SameRange(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
               std::size_t from, std::size_t count) {
    return a.size() >= from + count && b.size() >= from + count &&
           std::memcmp(a.data() + from, b.data() + from, count) == 0;
}

// What the tool should write: the same file run in-process.
std::vector<unsigned char> Expected(const fs::path& in, long long steps, const ModelSwitches& sw) {
    StructureState s;
    ReadStructureFile(s, in.string());
    // The record is read first and then loaded into the state. The switches are assigned after
    // both, so the run uses `sw` whatever reading and loading did to the state.
    LoadStructureRecord(s);
    s.Switches = sw;
    for (long long k = 0; k < steps; ++k) IntegrationStep(s);
    // The result goes through a file and back, so callers compare complete file images and not
    // selected fields. Each call overwrites expected.orbl, but the bytes returned are the caller's
    // own.
    const fs::path p = Dir / "expected.orbl";
    Write(s, p);
    return Bytes(p);
}

// Byte offset of slot k's entry in the array that starts at `array`.
std::size_t At(std::size_t array, int k) { return array + static_cast<std::size_t>(k - 1) * 10; }
// The arrays fill bytes 120 to 3719: six of them, 600 bytes each, with 10 bytes per slot. Slot 16
// in the first one is therefore at 120 + 15 * 10 = 270. The 64 bytes from 3720 on bring the file
// to 3784.
constexpr std::size_t XAt = 120, UzEnd = 3720;

// Judges a 100-step run by the file layout alone, without running the model in-process: bytes
// outside the six arrays must be untouched, and inside them each slot must either change or stay
// exactly as its blockade status demands.
void CheckRun() {
    const fs::path in = Dir / "grid.orbl", out = Dir / "out.orbl";
    Write(Grid(), in);
    const Outcome o = Run({in.string(), out.string(), "--steps", "100"});
    Check(o.status == 0, "100 steps exit 0: " + o.err);
    const auto before = Bytes(in), after = Bytes(out);
    Check(after.size() == 3784, "output is 3784 bytes");
    Check(SameRange(before, after, 0, XAt), "time step, constants and reserved bytes carried over");
    Check(SameRange(before, after, UzEnd, 64), "presence bytes and trailing reserved bytes carried over");
    for (int k = 1; k <= MaxSlots; ++k) {
        // Stays true only if all six 10-byte entries of the slot are identical in both files, so
        // one changed coordinate or velocity counts as a move. The check works both ways: a
        // blocked slot that moves fails, and so does an unblocked one that stands still.
        bool stayed = true;
        // Visits the offsets 120, 720, 1320, 1920, 2520 and 3120, one per array.
        for (std::size_t array = XAt; array < UzEnd; array += 600)
            stayed = stayed && SameRange(before, after, At(array, k), 10);
        Check(stayed == IsBlockadeSlot(k), "slot " + std::to_string(k) + " moves unless blocked");
    }
}

// Holds two runs to the in-process reference step: one with default switches that names no engine,
// and one with every switch changed. The second also puts options before, between and after the
// two file names, so parsing must not depend on their order.
void CheckOptions() {
    const fs::path in = Dir / "grid.orbl", plain = Dir / "plain.orbl", out = Dir / "out.orbl";
    Write(Grid(), in);
    Check(Run({in.string(), plain.string(), "--steps", "10"}).status == 0, "plain run");
    Check(Bytes(plain) == Expected(in, 10, ModelSwitches{}), "default run matches the model's");
    const Outcome o = Run({"--kind", "taon", "--off", "pe,pes2", "--power-pe", in.string(),
                           "--no-blockade", out.string(), "--engine", "reference", "--steps", "10"});
    Check(o.status == 0, "run with every option: " + o.err);
    // These fields have to mirror the command line above: `--kind taon` corresponds to Zivuzudu,
    // each name after `--off` to its own _off field, and `--no-blockade` to a false blockade.
    // Change one side and the other must follow.
    ModelSwitches sw;
    sw.Zivuzudu = true;
    sw.pe_off = sw.pes2_off = true;
    sw.power_pe = true;
    sw.blockade = false;
    const auto after = Bytes(out);
    Check(after == Expected(in, 10, sw), "options reach the model");
    // Equality with the model alone would also hold if the switches had no effect on either side;
    // this makes sure that they matter for this grid.
    Check(after != Bytes(plain), "options change the run");
    Check(!SameRange(Bytes(in), after, At(XAt, 16), 10), "--no-blockade lets slot 16 move");
}

// Every argument list here must be refused in the same way: exit status 2, a single line on
// stderr, and neither an output, a trajectory nor a run file left behind.
void CheckBadArguments() {
    const fs::path in = Dir / "grid.orbl", shortIn = Dir / "short.orbl", out = Dir / "out.orbl";
    Write(Grid(), in);
    {
        // Dropping the last byte gives a file that exists and opens but is one byte short of a
        // full structure.
        auto bytes = Bytes(in);
        bytes.pop_back();
        std::ofstream(shortIn, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    }
    const std::string i = in.string(), o = out.string();
    // Some cases are wrong only in combination: `--every` needs a trajectory and `--resume` needs
    // a record. A file called just `.xyz` has an empty extension by the rules of std::filesystem,
    // and is expected to be refused like `t` and `t.txt`. The run file r.orbr is deleted before
    // each case, so the `--export` cases name one that does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {i, o},
        {i, "--steps", "5"},
        {i, o, "extra", "--steps", "5"},
        {i, o, "--steps"},
        {i, o, "--steps", "-1"},
        {i, o, "--steps", "1x"},
        {i, o, "--steps", ""},
        {i, o, "--steps", "5", "--kind", "neutrino"},
        {i, o, "--steps", "5", "--kind"},
        {i, o, "--steps", "5", "--off", "pe,pes3"},
        {i, o, "--steps", "5", "--off", "pe,"},
        {i, o, "--steps", "5", "--engine", "fastest"},
        {i, o, "--steps", "5", "--quick"},
        {(Dir / "missing.orbl").string(), o, "--steps", "5"},
        {shortIn.string(), o, "--steps", "5"},
        {i, o, "--steps", "5", "--trajectory", (Dir / "t.txt").string()},
        {i, o, "--steps", "5", "--trajectory", (Dir / "t").string()},
        {i, o, "--steps", "5", "--trajectory", (Dir / ".xyz").string()},
        {i, o, "--steps", "5", "--trajectory"},
        {i, o, "--steps", "5", "--trajectory", (Dir / "no" / "such" / "t.xyz").string()},
        {i, o, "--steps", "5", "--trajectory", (Dir / "t.xyz").string(), "--every", "0"},
        {i, o, "--steps", "5", "--trajectory", (Dir / "t.csv").string(), "--every", "-2"},
        {i, o, "--steps", "5", "--trajectory", (Dir / "t.xyz").string(), "--every", "2k"},
        {i, o, "--steps", "5", "--trajectory", (Dir / "t.xyz").string(), "--every"},
        {i, o, "--steps", "5", "--every", "2"},
        {i, o, "--steps", "5", "--resume"},
        {i, o, "--steps", "5", "--record"},
        {i, o, "--steps", "5", "--record", (Dir / "r.orbr").string(), "--checkpoint", "-1"},
        {i, o, "--steps", "5", "--record", (Dir / "r.orbr").string(), "--checkpoint", "soon"},
        {i, o, "--steps", "5", "--record", (Dir / "no" / "such" / "r.orbr").string()},
        {"--export", (Dir / "r.orbr").string()},
        {"--export", (Dir / "r.orbr").string(), (Dir / "t.txt").string()},
        {"--export", (Dir / "r.orbr").string(), (Dir / "t.xyz").string(), "--steps", "5"},
        {i, o, "--steps", "5", "--threads", "0"},
        {i, o, "--steps", "5", "--threads", "65"},
        {i, o, "--steps", "5", "--threads", "two"},
        {i, o, "--steps", "5", "--threads", "-1"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += " '" + a + "'";
        // Leftovers are removed before each run, so any of these files found afterwards was made
        // by this case and not by an earlier one.
        fs::remove(out);
        for (const char* name : {"t.txt", "t", ".xyz", "t.xyz", "t.csv", "r.orbr"})
            fs::remove(Dir / name);
        const Outcome r = Run(args);
        Check(r.status == 2, "exit 2 for" + line);
        Check(!fs::exists(out), "nothing written for" + line);
        for (const char* name : {"t.txt", "t", ".xyz", "t.xyz", "t.csv", "r.orbr"})
            Check(!fs::exists(Dir / name), "no trajectory or run file for" + line);
        // The first newline must also be the last character, which means exactly one complete
        // line. The empty test is needed: for an empty string size() - 1 wraps round to the value
        // of npos, and the comparison would succeed.
        Check(!r.err.empty() && r.err.find('\n') == r.err.size() - 1, "one line on stderr for" + line);
    }
}

void CheckFault() {
    const StructureState s = Collision();
    const fs::path in = Dir / "collide.orbl", out = Dir / "out.orbl";
    Write(s, in);
    // An output left by another case would otherwise satisfy the read below.
    fs::remove(out);
    const Outcome o = Run({in.string(), out.string(), "--steps", "10", "--off", "pe,pes1,pes2"});
    Check(o.status == 1, "a fault exits 1");
    Check(o.err.find("Floating point division by zero") != std::string::npos, "fault named: " + o.err);
    Check(o.err.find("after 4 steps") != std::string::npos, "steps counted: " + o.err);
    StructureState last;
    Check(ReadStructureFile(last, out.string()), "last completed step written");
    // The fields checked next are filled from the record by this call, so it has to come before
    // them.
    LoadStructureRecord(last);
    // The values 0 and 1 are exact in binary, so plain equality is enough. After step 4 slot 1 has
    // the same x as slot 16, and the fifth step is the one that faults.
    Check(last.X[1] == 0 && last.Ux[1] == 1 && last.X[16] == 0, "output holds step 4");
}

// One frame of a trajectory as read back.
struct Particle {
    // The order of `v` is shared by both branches of ReadTrajectory and by the `want` array in
    // CheckFrames; all three have to change together.
    int slot = 0, group = 0;
    std::string species; // .xyz only
    long double v[6]{};  // x y z ux uy uz
};
struct Frame {
    // A frame whose comment has no step= keeps -1, which matches no expected step, so CheckFrames
    // reports it.
    long long step = -1;
    long double time = 0;
    std::vector<Particle> particles;
};

// Parses the whole text as one number. `ok` is only ever cleared, never set, so one flag can
// collect the result of many calls. "12x" stops at the x and clears it; empty text needs its own
// test because strtold then leaves `end` on the terminator, as after a full parse.
long double Number(const std::string& text, bool& ok) {
    char* end = nullptr;
    const long double v = std::strtold(text.c_str(), &end);
    ok = ok && !text.empty() && *end == '\0';
    return v;
}

// Splits in two ways. With a space, any run of whitespace separates and no empty parts arise. With
// another separator empty parts are kept: "1,,2" gives three parts and "1," gives two, so a
// missing CSV cell still counts as a column and is then refused by Number.
std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    if (sep == ' ') {
        std::istringstream in(line);
        for (std::string w; in >> w;) parts.push_back(w);
    } else {
        std::size_t start = 0;
        for (std::size_t at; (at = line.find(sep, start)) != std::string::npos; start = at + 1)
            parts.push_back(line.substr(start, at - start));
        parts.push_back(line.substr(start));
    }
    return parts;
}

// Reads an extended XYZ or CSV trajectory; `ok` turns false on any malformed line.
std::vector<Frame> ReadTrajectory(const fs::path& p, bool& ok) {
    std::ifstream in(p);
    std::vector<Frame> frames;
    std::string line;
    ok = true;
    // The comparison is case-sensitive, so a file ending in .XYZ would be read as CSV. Files
    // passed here need the lower-case extension.
    if (p.extension() == ".xyz") {
        while (std::getline(in, line)) {
            bool good = true;
            const long double count = Number(line, good);
            Frame f;
            std::string comment;
            std::getline(in, comment);
            const std::string head = "Properties=species:S:1:pos:R:3:velo:R:3:slot:I:1:group:I:1 ";
            // rfind with position 0 matches only at the start of the text, which makes it a prefix
            // test; the same form picks out step= and time= below.
            good = good && comment.rfind(head, 0) == 0;
            for (const std::string& pair : Split(comment, ' ')) {
                if (pair.rfind("step=", 0) == 0) f.step = std::stoll(pair.substr(5));
                if (pair.rfind("time=", 0) == 0) f.time = Number(pair.substr(5), good);
            }
            // Ends after `count` lines or at the end of the file, whichever comes first. A frame
            // that was cut off thus holds fewer particles than announced, which the size
            // comparison after the loop detects.
            for (long double n = 0; n < count && std::getline(in, line); ++n) {
                const auto w = Split(line, ' ');
                // Nine words: the species, six numbers, the slot and the group. After a break the
                // remaining lines are taken for the next frame's header, but `ok` is false by then
                // and stays so.
                if (w.size() != 9) {
                    good = false;
                    break;
                }
                Particle q;
                q.species = w[0];
                for (int c = 0; c < 6; ++c)
                    q.v[c] = Number(w[static_cast<std::size_t>(c) + 1], good);
                // atoi yields 0 for text that is not a number. Slots count from 1, so such a line
                // fails the slot comparison in CheckFrames.
                q.slot = std::atoi(w[7].c_str());
                q.group = std::atoi(w[8].c_str());
                f.particles.push_back(q);
            }
            ok = ok && good && f.particles.size() == static_cast<std::size_t>(count);
            frames.push_back(f);
        }
    } else {
        std::getline(in, line);
        ok = line == "step,time,slot,group,x,y,z,ux,uy,uz";
        while (std::getline(in, line)) {
            const auto w = Split(line, ',');
            if (w.size() != 10) {
                ok = false;
                break;
            }
            const long long step = std::stoll(w[0]);
            // CSV has no frame header, so a change in the step column starts a new frame and
            // consecutive rows with the same step are gathered into one. The time is taken from
            // the first row of each frame only.
            if (frames.empty() || frames.back().step != step) {
                frames.emplace_back();
                frames.back().step = step;
                frames.back().time = Number(w[1], ok);
            }
            Particle q;
            q.slot = std::atoi(w[2].c_str());
            q.group = std::atoi(w[3].c_str());
            // Columns 4 to 9 hold the six numbers, after step, time, slot and group.
            for (int c = 0; c < 6; ++c)
                q.v[c] = Number(w[static_cast<std::size_t>(c) + 4], ok);
            frames.back().particles.push_back(q);
        }
    }
    return frames;
}

// Compares the 10 bytes that make up an x87 value and leaves out the padding of a long double.
// Being bitwise, it tells -0 from 0 and accepts identical NaNs. A number read from text passes
// only if the text had enough digits to give back the same value; 21 significant digits suffice
// for a 64-bit significand.
bool SameImage(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// The states of `start`, loaded as from its file, run in-process (with `sw`) at each of `steps`.
std::map<long long, StructureState> StatesAt(StructureState s, const ModelSwitches& sw,
                                             std::vector<long long> steps) {
    std::map<long long, StructureState> states;
    FillStructureRecord(s); // as the tool loads it: working copy and all
    LoadStructureRecord(s);
    s.Switches = sw;
    long long done = 0;
    // Ascending order lets a single forward run serve all requests. For {0, 10, 20, 25} the loop
    // makes 0, 10, 10 and 5 steps, 25 in all. A repeated entry costs no step and stores the same
    // state again.
    std::sort(steps.begin(), steps.end());
    for (const long long want : steps) {
        try {
            for (; done < want; ++done) FastIntegrationStep(s);
        } catch (const ArithmeticFault&) {
            // States stored before the fault are kept. A caller that looks up a later step finds
            // no entry in the map.
            return states; // no state at or beyond the fault
        }
        states[want] = s;
    }
    return states;
}

// Indexed by group number; the empty first entry lets groups 1 to 3 be used without an offset.
const char* const Symbols[] = {"", "H", "He", "Li"};

// Every frame at the listed steps, each holding the in-process state's
// 10-byte images for every present slot, in slot order.
void CheckFrames(const fs::path& file, const StructureState& start, const ModelSwitches& sw,
                 const std::vector<long long>& steps) {
    bool ok = false;
    const std::vector<Frame> frames = ReadTrajectory(file, ok);
    const std::string name = file.filename().string() + ": ";
    Check(ok, name + "well formed");
    std::vector<long long> got;
    for (const Frame& f : frames) got.push_back(f.step);
    std::string list;
    for (long long n : got) list += " " + std::to_string(n);
    // Comparing the complete lists catches missing, additional, repeated and misplaced frames at
    // once.
    Check(got == steps, name + "frames at the expected steps, not" + list);
    const auto expected = StatesAt(start, sw, steps);
    for (const Frame& f : frames) {
        const auto found = expected.find(f.step);
        // A step that was not asked for has no state to compare with; the check of the step list
        // has already reported it.
        if (found == expected.end()) continue;
        const StructureState& s = found->second;
        const std::string at = name + "step " + std::to_string(f.step) + ": ";
        // The time must equal the product of step and Dt, rounded once. A sum built up step by
        // step could differ in the last bits and would fail.
        Check(SameImage(f.time, static_cast<long double>(f.step) * s.Dt), at + "time");
        // `j` walks the particles of the file while `k` walks the slots, and `j` advances only for
        // present slots. Too few particles end the loop with `same` false; too many leave `j`
        // short of the size, which the final check tests.
        std::size_t j = 0;
        bool same = true;
        for (int k = 1; k <= MaxSlots; ++k) {
            if (!s.IsPresent(k)) continue;
            if (j >= f.particles.size()) {
                same = false;
                break;
            }
            const Particle& q = f.particles[j++];
            const long double want[6] = {s.X[k], s.Y[k], s.Z[k], s.Ux[k], s.Uy[k], s.Uz[k]};
            same = same && q.slot == k && q.group == GroupOf(s, k);
            // The group read from the file can be any integer. It is used as an index only while
            // `same` holds, that is, once it has been found equal to GroupOf, so the order of
            // these two statements matters.
            if (file.extension() == ".xyz") same = same && q.species == Symbols[q.group];
            for (int c = 0; c < 6; ++c)
                same = same && SameImage(q.v[c], want[c]);
        }
        Check(same && j == f.particles.size(), at + "particles as run in-process");
    }
}

void CheckTrajectory() {
    const fs::path in = Dir / "grid.orbl", out = Dir / "out.orbl";
    const StructureState start = MovingGrid();
    Write(start, in);
    ModelSwitches taons;
    // These switches must match the options of the taon case in the table below.
    taons.Zivuzudu = true;
    taons.power_pe = true;
    struct Case {
        std::vector<std::string> options;
        ModelSwitches sw;
        std::vector<long long> frames;
    };
    // Frames are due at step 0, at each multiple of `--every` and at the last step, which appears
    // once even if it is a multiple: 25 steps by 10 give 0, 10, 20, 25, while 20 steps by 10 give
    // 0, 10, 20. Without `--every` each step has a frame, and a run of no steps still has frame 0.
    const std::vector<Case> cases = {
        {{"--steps", "25", "--every", "10"}, {}, {0, 10, 20, 25}},
        {{"--steps", "20", "--every", "10"}, {}, {0, 10, 20}},
        {{"--steps", "4", "--kind", "taon", "--power-pe"}, taons, {0, 1, 2, 3, 4}},
        {{"--steps", "6", "--every", "40"}, {}, {0, 6}},
        {{"--steps", "0", "--every", "3"}, {}, {0}},
    };
    for (const char* ext : {".xyz", ".csv"})
        for (const Case& c : cases) {
            const fs::path traj = Dir / (std::string("t") + ext);
            std::vector<std::string> args = {in.string(), out.string(), "--trajectory", traj.string()};
            args.insert(args.end(), c.options.begin(), c.options.end());
            std::string line;
            for (const auto& a : c.options) line += " " + a;
            const Outcome o = Run(args);
            Check(o.status == 0 && o.err.empty(), std::string(ext) + line + ": exit 0, nothing on stderr: " + o.err);
            CheckFrames(traj, start, c.sw, c.frames);
            // OUT is the last frame's state, as without a trajectory.
            const fs::path plain = Dir / "plain.orbl";
            // The same run without `--trajectory`. `--every` has to go too, together with its
            // value, because it is refused without a trajectory; erase returns the position after
            // the removed pair, so the loop does not add to it.
            std::vector<std::string> without = {in.string(), plain.string()};
            without.insert(without.end(), c.options.begin(), c.options.end());
            for (auto it = without.begin(); it != without.end();)
                it = *it == "--every" ? without.erase(it, it + 2) : it + 1;
            Check(Run(without).status == 0 && Bytes(plain) == Bytes(out),
                  std::string(ext) + line + ": OUT as without a trajectory");
        }

    // The extended XYZ comment carries the run's switches as key=value pairs.
    const fs::path traj = Dir / "switches.XYZ";
    Check(Run({in.string(), out.string(), "--steps", "1", "--trajectory", traj.string(), "--kind",
               "taon", "--off", "pes1", "--no-blockade"})
                  .status == 0,
          "upper-case extension accepted");
    // Read by hand, since ReadTrajectory knows only the lower-case extension. The first line is
    // the particle count, the second the comment.
    std::ifstream text(traj);
    std::string count, comment;
    std::getline(text, count);
    std::getline(text, comment);
    Check(count == "57", "present particles counted: " + count);
    // The leading space ties each key to its start: " pe=T" cannot be found inside " power_pe=T".
    // T means switched on, so `--off pes1` shows as pes1=F.
    for (const char* pair : {" step=0 ", " time=0 ", " kind=taon", " pe=T", " pes1=F", " pes2=T",
                             " power_pe=F", " blockade=F", " dt=0.000999999999999999999958"})
        Check(comment.find(pair) != std::string::npos, std::string("comment has") + pair + ": " + comment);
}

// The collision of CheckFault with a frame every 3 steps: frames 0 and 3, and
// the last completed step, 4.
void CheckTrajectoryFault() {
    const StructureState s = Collision();
    const fs::path in = Dir / "collide.orbl", out = Dir / "out.orbl";
    Write(s, in);
    // Has to agree with the `--off` list passed below, or the in-process states would come from a
    // different run.
    ModelSwitches sw;
    sw.pe_off = sw.pes1_off = sw.pes2_off = true;
    for (const char* name : {"t.xyz", "t.csv"}) {
        const Outcome o = Run({in.string(), out.string(), "--steps", "10", "--off", "pe,pes1,pes2",
                               "--trajectory", (Dir / name).string(), "--every", "3"});
        Check(o.status == 1, std::string(name) + ": a fault exits 1");
        Check(o.err == "orbelin-replay: Floating point division by zero after 4 steps\n",
              "fault reported: " + o.err);
        CheckFrames(Dir / name, s, sw, {0, 3, 4});
    }
}

// Starts a run far too long to finish, interrupts it, and takes the step count from the tool's own
// message. The expected frames and the final state are then computed in-process for that count,
// since the moment of the signal differs from run to run.
void CheckInterrupt() {
    const fs::path in = Dir / "grid.orbl", out = Dir / "out.orbl";
    const StructureState start = MovingGrid();
    Write(start, in);
    for (const int sig : {SIGINT, SIGTERM}) {
        const std::string which = sig == SIGINT ? "SIGINT: " : "SIGTERM: ";
        const fs::path traj = Dir / "t.csv";
        fs::remove(out);
        // The wait below takes the existence of this file as the sign that the tool is ready. Left
        // over from the SIGINT pass, it would end the wait at once in the SIGTERM pass.
        fs::remove(traj);
        const pid_t pid = Start({in.string(), out.string(), "--steps", "100000000", "--trajectory",
                                 traj.string(), "--every", "7"});
        // The tool creates the trajectory once it is ready for the signal.
        for (int waited = 0; waited < 1000 && !fs::exists(traj); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Gives the run time to complete some steps; the check below demands a count above 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // OUT is there from before the first step, with IN's state.
        Check(Bytes(out) == Bytes(in), which + "OUT holds IN while the run goes on");
        kill(pid, sig);
        const Outcome o = Finish(pid);
        const long long k = StepsIn(o.err);
        Check(o.status == 130, which + "exit 130");
        // The complete message is rebuilt from the parsed count, so any additional text on stderr
        // fails the check.
        Check(o.err == "orbelin-replay: interrupted after " + std::to_string(k) + " steps\n" && k > 0,
              which + "reported: " + o.err);
        if (k <= 0) continue;
        std::vector<long long> frames;
        // Stops below k, and k itself is added afterwards, so it is listed once even when it is a
        // multiple of 7: k = 15 gives 0, 7, 14, 15 and k = 14 gives 0, 7, 14.
        for (long long n = 0; n < k; n += 7) frames.push_back(n);
        frames.push_back(k);
        CheckFrames(traj, start, ModelSwitches{}, frames);
        // Repeats all k steps from the start. Should the in-process run fault before k, the lookup
        // creates a default state, and the comparison with OUT is then made against that.
        StructureState last = StatesAt(start, ModelSwitches{}, {k})[k];
        const fs::path expected = Dir / "expected.orbl";
        Write(last, expected);
        Check(Bytes(out) == Bytes(expected), which + "OUT holds the last completed step");
    }
}

// A run that a failed trajectory write ended after k steps: the trajectory
// ends on its last whole frame (every step from 0, none past k), and OUT holds
// step k.
void CheckCutShort(const fs::path& traj, const fs::path& out, const StructureState& start, long long k) {
    bool ok = false;
    const std::vector<Frame> frames = ReadTrajectory(traj, ok);
    const auto count = static_cast<long long>(frames.size());
    // After k completed steps there can be at most the k + 1 frames 0 to k. Fewer are accepted,
    // because the failed write may have taken later frames with it.
    Check(count > 0 && count <= k + 1, "the trajectory holds " + std::to_string(count) + " frames");
    std::vector<long long> steps;
    for (long long n = 0; n < count; ++n) steps.push_back(n);
    CheckFrames(traj, start, ModelSwitches{}, steps);
    const auto text = Bytes(traj);
    // getline also accepts a last line without a newline, so ReadTrajectory would not notice its
    // absence; the last byte is tested directly.
    Check(!text.empty() && text.back() == '\n', "the trajectory ends with a whole line");
    StructureState last = StatesAt(start, ModelSwitches{}, {k})[k];
    const fs::path expected = Dir / "expected.orbl";
    Write(last, expected);
    Check(Bytes(out) == Bytes(expected), "OUT holds the last completed step");
}

// A trajectory that outgrows the file-size limit: the system's reason, exit
// 1, OUT with the last completed step (its 3784 bytes fit).
void CheckDiskFull() {
    const fs::path in = Dir / "grid.orbl", out = Dir / "out.orbl", traj = Dir / "t.xyz";
    const StructureState start = MovingGrid();
    Write(start, in);
    fs::remove(out);
    // 65536 bytes leave ample room for OUT but not for the trajectory: 401 frames of 57 particles
    // make 22857 lines. Exceeding the limit also raises SIGXFSZ, which by default ends a process,
    // so the EFBIG message can appear only where that signal is ignored or handled.
    constexpr rlim_t Limit = 64 * 1024;
    const Outcome o = Run({in.string(), out.string(), "--steps", "400", "--trajectory",
                           traj.string()}, Limit);
    const long long k = StepsIn(o.err);
    Check(o.status == 1, "a failed write exits 1");
    Check(o.err == "orbelin-replay: " + traj.string() + ": " + std::strerror(EFBIG) + " after " +
                       std::to_string(k) + " steps\n",
          "the system's reason: " + o.err);
    Check(k > 0 && k < 400, "the run ended early");
    if (k > 0) CheckCutShort(traj, out, start, k);
}

// The trajectory and OUT on one small disk that fills up: OUT keeps the room
// it took before the first step, so the run still ends as promised.
int CheckFullDisk() {
    // The result becomes the exit status of the program. 77 stands apart from 0 and 1 and says
    // that the case could not be run here, for want of root or of a mount namespace.
    if (geteuid() != 0) {
        std::puts("mounting a small disk needs root");
        return 77;
    }
    // The disk is seen by this process and the tool only.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::puts("no private mount namespace here");
        return 77;
    }
    // The mount comes only after the namespace has been made private, recursively from the root;
    // otherwise it could propagate to the namespace this process came from.
    const fs::path disk = Dir / "disk";
    fs::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
        std::perror("mount");
        return 1;
    }
    // Only OUT and the trajectory are on the small disk. The input, and the expected.orbl that
    // CheckCutShort writes, stay in the work directory and take none of its 256 KiB.
    const fs::path in = Dir / "grid.orbl", out = disk / "out.orbl", traj = disk / "t.xyz";
    const StructureState start = MovingGrid();
    Write(start, in);
    const Outcome o = Run({in.string(), out.string(), "--steps", "100000", "--trajectory", traj.string()});
    const long long k = StepsIn(o.err);
    Check(o.status == 1, "a full disk exits 1: " + o.err);
    Check(o.err == "orbelin-replay: " + traj.string() + ": " + std::strerror(ENOSPC) + " after " +
                       std::to_string(k) + " steps\n",
          "the system's reason: " + o.err);
    Check(k > 0 && k < 100000, "the run ended early");
    if (k > 0) CheckCutShort(traj, out, start, k);
    // Comes after CheckCutShort, which still reads both files from the disk.
    umount(disk.c_str());
    return Failures == 0 ? 0 : 1;
}

// --help lists every option, --version answers; neither runs anything.
void CheckHelp() {
    const fs::path out = Dir / "out.orbl";
    fs::remove(out);
    for (const char* flag : {"--help", "-h"}) {
        const Outcome o = Run({flag});
        Check(o.status == 0 && o.err.empty(), std::string(flag) + ": exit 0, nothing on stderr: " + o.err);
        for (const char* option : {"--steps", "--kind", "--off", "--power-pe", "--no-blockade", "--engine",
                                   "--threads", "--trajectory", "--every", "--record", "--resume",
                                   "--checkpoint", "--export", "--quiet", "--help", "-h",
                                   "--version"})
            Check(o.out.find(option) != std::string::npos, std::string(flag) + " lists " + option);
    }
    const Outcome v = Run({"--version"});
    // The prefix is 15 characters long, so index 15 is the first character of the version and must
    // be a digit. The size test has to precede the indexing, and the cast is needed because
    // isdigit is undefined for negative char values.
    Check(v.status == 0 && v.out.rfind("orbelin-replay ", 0) == 0 && v.out.size() > 15 &&
              std::isdigit(static_cast<unsigned char>(v.out[15])),
          "--version: " + v.out + v.err);
    Check(!fs::exists(out), "nothing written");
}

// The thread limit changes nothing of the result, even beyond this
// machine's cores; the fast step still matches the reference.
void CheckThreads() {
    const fs::path in = Dir / "grid.orbl";
    const StructureState start = MovingGrid();
    Write(start, in);
    // Computed once with the reference step and compared with the output for each thread count, so
    // the outputs must also equal one another.
    const auto expected = Expected(in, 10, ModelSwitches{});
    for (const char* n : {"1", "2", "3", "4", "8"}) {
        const fs::path out = Dir / (std::string("out") + n + ".orbl");
        const Outcome o = Run({in.string(), out.string(), "--steps", "10", "--threads", n});
        Check(o.status == 0, std::string("--threads ") + n + ": exit 0: " + o.err);
        Check(Bytes(out) == expected, std::string("--threads ") + n + ": same bytes as the reference");
    }
}

// Output of the tool with stderr on a terminal (a pseudo-terminal here).
std::string OnTerminal(const std::vector<std::string>& args, int& status) {
    // The other side can be opened only after grantpt and unlockpt. O_NOCTTY keeps the
    // pseudo-terminal from becoming the controlling terminal of this process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    const pid_t pid = Start(args, slave);
    // This process must give up its own copy: while any descriptor for that side is open, the read
    // below does not fail when the tool exits, and the loop would sit through the whole poll
    // timeout.
    close(slave);
    std::string text;
    char buf[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // Half a minute without output, or an error from poll, ends the reading with whatever has
        // arrived.
        if (poll(&p, 1, 30000) <= 0) break;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break; // EIO once the tool has closed its side
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(master);
    // Collected only after the output has been drained; waiting first could hang if the tool were
    // blocked on a full terminal buffer.
    status = Finish(pid).status;
    return text;
}

void CheckProgress() {
    const fs::path in = Dir / "grid.orbl", out = Dir / "out.orbl";
    Write(MovingGrid(), in);
    int status = -1;
    // The line shows once a run has lasted 100 ms: the runs grow tenfold
    // until one shows it or lasts so long (2 s) that it must have.
    std::string shown, steps;
    // Tries 300, 3000, 30000 and so on, and also stops at the first failing run. `steps` keeps the
    // count of the last run, which the check of the progress text below needs.
    for (long long n = 300;; n *= 10) {
        steps = std::to_string(n);
        const auto begun = std::chrono::steady_clock::now();
        shown = OnTerminal({in.string(), out.string(), "--steps", steps}, status);
        if (status != 0 || shown.find(" steps/s, ") != std::string::npos ||
            std::chrono::steady_clock::now() - begun > std::chrono::seconds(2))
            break;
    }
    Check(status == 0, "terminal run exits 0");
    Check(shown.find(" of " + steps + " steps, ") != std::string::npos && shown.find(" steps/s, ") != std::string::npos &&
              shown.find(" left") != std::string::npos,
          "progress shown on a terminal: " + shown);
    // The four bytes are a carriage return and the escape sequence that erases to the end of the
    // line. The size test keeps the subtraction from wrapping when little was shown.
    Check(shown.size() >= 4 && shown.compare(shown.size() - 4, 4, "\r\033[K") == 0,
          "progress line cleared at the end");
    const std::string quiet = OnTerminal({in.string(), out.string(), "--steps", "300", "--quiet"}, status);
    Check(status == 0 && quiet.empty(), "nothing with --quiet: " + quiet);
    const Outcome piped = Run({in.string(), out.string(), "--steps", "300"});
    Check(piped.status == 0 && piped.err.empty(), "nothing when stderr is a file: " + piped.err);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: replay_check TOOL WORKDIR CASE\n");
        return 2;
    }
    // Both globals are set before a case is chosen, because the cases build their paths from Dir
    // as they start.
    Tool = argv[1];
    Dir = argv[2];
    fs::create_directories(Dir);
    const std::string which = argv[3];
    // One case per process. All but full-disk report through the shared Failures count tested at
    // the end; full-disk returns its own status so that 77 can get through.
    if (which == "run") CheckRun();
    else if (which == "options") CheckOptions();
    else if (which == "bad-arguments") CheckBadArguments();
    else if (which == "fault") CheckFault();
    else if (which == "trajectory") CheckTrajectory();
    else if (which == "trajectory-fault") CheckTrajectoryFault();
    else if (which == "interrupt") CheckInterrupt();
    else if (which == "disk-full") CheckDiskFull();
    else if (which == "full-disk") return CheckFullDisk();
    else if (which == "help") CheckHelp();
    else if (which == "threads") CheckThreads();
    else if (which == "progress") CheckProgress();
    else {
        std::fprintf(stderr, "unknown case %s\n", which.c_str());
        return 2;
    }
    return Failures == 0 ? 0 : 1;
}
