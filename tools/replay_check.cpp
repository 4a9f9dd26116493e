// Checks orbelin-replay from the outside: runs the built tool on small
// structure files and compares what it writes with the model run in-process
// (over 10 steps: the reference model takes a while per step).
//
//   replay_check TOOL WORKDIR run|options|bad-arguments|fault

#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/global.h"
#include "model/integration.h"
#include "storage/structure_file.h"

namespace fs = std::filesystem;

namespace {

// Shared by the whole program: main sets Tool and Dir before it starts a case, Run launches Tool
// and keeps its stderr capture in Dir, and Check adds to Failures, which decides main's exit code.
std::string Tool;
fs::path Dir;
int Failures = 0;

// A failed check is only reported and counted, so the rest of the case still runs and one run can
// list several failures.
void Check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
        ++Failures;
    }
}

struct Outcome {
    // Stays -1 when the tool did not exit by itself, for example when a signal killed it, so no
    // expected exit code can match.
    int status = -1;
    std::string err;
};

// Runs the tool directly (no shell), stderr captured.
Outcome Run(const std::vector<std::string>& args) {
    const fs::path errFile = Dir / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        // argv[0] is the tool's own path, and execv needs the closing null pointer. The pointers
        // refer to strings in Tool and args, which outlive the call.
        std::vector<char*> argv{const_cast<char*>(Tool.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(Tool.c_str(), argv.data());
        // Reached only when execv fails. _exit ends the child without flushing stdio buffers
        // copied from the parent, and 127 differs from the codes 0, 1 and 2 that the cases expect.
        _exit(127);
    }
    int raw = 0;
    // The wait must come before the read below, or the capture could be incomplete.
    waitpid(pid, &raw, 0);
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(errFile);
    o.err.assign(std::istreambuf_iterator<char>(in), {});
    return o;
}

std::vector<unsigned char> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool SameRange(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
               std::size_t from, std::size_t count) {
    // The sizes are tested first so that memcmp stays inside both buffers. A missing or short file
    // therefore counts as different.
    return a.size() >= from + count && b.size() >= from + count &&
           std::memcmp(a.data() + from, b.data() + from, count) == 0;
}

// 60 particles on a 4 x 4 x 4 grid (four corners left out), all present, some
// moving, with non-zero reserved bytes and a presence byte of 2.
StructureState Grid() {
    StructureState s;
    s.Dt = 0.001L;
    s.A1 = 1;
    s.B1 = 2.718L;
    s.A2 = 1;
    s.B2 = 0.3L, s.C2 = 0.671L, s.D2 = 1.2L;
    s.A3 = 0.5L;
    s.B3 = 0.35L, s.C3 = 0.7L, s.D3 = 1.4L;
    int slot = 1;
    for (int i = 0; i < 64 && slot <= MaxSlots; ++i) {
        const int x = i % 4, y = i / 4 % 4, z = i / 16;
        // Drops i = 48, 51, 60 and 63, so 64 grid points give 60 slots. Up to i = 47 the slot is i
        // + 1; after the first skip it lags, so i = 49 fills slot 49.
        if ((x == 0 || x == 3) && (y == 0 || y == 3) && z == 3) continue;
        s.Present[slot] = 1;
        s.X[slot] = 0.8L * x;
        s.Y[slot] = 0.8L * y;
        s.Z[slot] = 0.8L * z;
        // Cycles through three speeds: slot 1 gets 0, slot 2 gets 0.1 and slot 3 gets -0.1.
        s.Ux[slot] = (slot % 3 - 1) * 0.1L;
        ++slot;
    }
    s.Present[33] = 2;
    // The cast keeps the low eight bits, so 3780 is stored as 196 and 3783 as 199, both still
    // non-zero.
    for (int b : {10, 15, 116, 119, 3780, 3783}) s.StructureRecord[b] = static_cast<std::uint8_t>(b);
    return s;
}

// Takes the state by value, so filling the record changes a copy and not the caller's state.
void Write(StructureState s, const fs::path& p) {
    FillStructureRecord(s);
    WriteStructureFile(s, p.string());
}

// What the tool should write: the same file run in-process.
std::vector<unsigned char> Expected(const fs::path& in, long long steps, const ModelSwitches& sw) {
    // Starts from the file and not from the caller's state, so both runs begin with the same
    // stored values and reserved bytes. The switches are set after loading and before the first
    // step.
    StructureState s;
    ReadStructureFile(s, in.string());
    LoadStructureRecord(s);
    s.Switches = sw;
    for (long long k = 0; k < steps; ++k) IntegrationStep(s);
    const fs::path p = Dir / "expected.orbl";
    Write(s, p);
    return Bytes(p);
}

// Byte offset of slot k's entry in the array that starts at `array`.
std::size_t At(std::size_t array, int k) { return array + static_cast<std::size_t>(k - 1) * 10; }
// Six arrays of 60 ten-byte entries lie between these offsets: 120 + 6 * 600 = 3720. Slot 16 of
// the first array starts at 120 + 15 * 10 = 270.
constexpr std::size_t XAt = 120, UzEnd = 3720;

void CheckRun() {
    const fs::path in = Dir / "grid.orbl", out = Dir / "out.orbl";
    Write(Grid(), in);
    const Outcome o = Run({in.string(), out.string(), "--steps", "100"});
    Check(o.status == 0, "100 steps exit 0: " + o.err);
    const auto before = Bytes(in), after = Bytes(out);
    Check(after.size() == 3784, "output is 3784 bytes");
    Check(SameRange(before, after, 0, XAt), "time step, constants and reserved bytes carried over");
    // 64 bytes are the 60 presence bytes plus 4 reserved ones, which reach the end of the file at
    // 3784. The presence byte of 2 in slot 33 has to survive as 2.
    Check(SameRange(before, after, UzEnd, 64), "presence bytes and trailing reserved bytes carried over");
    for (int k = 1; k <= MaxSlots; ++k) {
        bool stayed = true;
        for (std::size_t array = XAt; array < UzEnd; array += 600)
            stayed = stayed && SameRange(before, after, At(array, k), 10);
        // Works in both directions: a blocked slot must keep all six entries byte for byte, and
        // any other slot must change in at least one.
        Check(stayed == IsBlockadeSlot(k), "slot " + std::to_string(k) + " moves unless blocked");
    }
}

void CheckOptions() {
    const fs::path in = Dir / "grid.orbl", plain = Dir / "plain.orbl", out = Dir / "out.orbl";
    Write(Grid(), in);
    Check(Run({in.string(), plain.string(), "--steps", "10"}).status == 0, "plain run");
    Check(Bytes(plain) == Expected(in, 10, ModelSwitches{}), "default run matches the model's");
    // The two paths are scattered among the options, so this also covers positional arguments that
    // are not adjacent.
    const Outcome o = Run({"--kind", "taon", "--off", "pe,pes2", "--power-pe", in.string(),
                           "--no-blockade", out.string(), "--engine", "reference", "--steps", "10"});
    Check(o.status == 0, "run with every option: " + o.err);
    ModelSwitches sw;
    sw.Zivuzudu = true;
    sw.CheckBox1 = sw.CheckBox3 = true;
    sw.CheckBox4 = true;
    sw.Blockade = false;
    const auto after = Bytes(out);
    Check(after == Expected(in, 10, sw), "options reach the model");
    // Equality with the model alone would also hold if the switches had no effect in either run,
    // so the result must differ from the plain run too.
    Check(after != Bytes(plain), "options change the run");
    Check(!SameRange(Bytes(in), after, At(XAt, 16), 10), "--no-blockade lets slot 16 move");
}

void CheckBadArguments() {
    const fs::path in = Dir / "grid.orbl", shortIn = Dir / "short.orbl", out = Dir / "out.orbl";
    Write(Grid(), in);
    {
        auto bytes = Bytes(in);
        bytes.pop_back();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool reads it.
        std::ofstream(shortIn, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    }
    const std::string i = in.string(), o = out.string();
    // The paths are good except in the last two cases, so the other rejections must come from the
    // arguments. "pe,pes3" starts with a valid name, and "pe," ends in an empty one.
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
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += " '" + a + "'";
        // Clears output left by an earlier run in the same directory, which would otherwise look
        // like output of this one.
        fs::remove(out);
        const Outcome r = Run(args);
        Check(r.status == 2, "exit 2 for" + line);
        Check(!fs::exists(out), "nothing written for" + line);
        // The first newline must be the last character. The empty test is needed because for an
        // empty string both find and size() - 1 give the largest size_t and would compare equal.
        Check(!r.err.empty() && r.err.find('\n') == r.err.size() - 1, "one line on stderr for" + line);
    }
}

// With every interaction off particle 1 coasts onto the blocked particle 16
// in exactly four steps of 0.5; the fifth step fails.
void CheckFault() {
    StructureState s = Grid();
    for (int k = 1; k <= MaxSlots; ++k) s.Present[k] = 0;
    // With speed 1 the particle goes from -2 through -1.5, -1 and -0.5 to 0. Binary floating point
    // holds all of these exactly, which is why the final comparisons can use ==.
    s.Dt = 0.5L;
    s.Present[1] = s.Present[16] = 1;
    s.X[1] = -2, s.Y[1] = s.Z[1] = 0;
    s.Ux[1] = 1, s.Uy[1] = s.Uz[1] = 0;
    s.X[16] = s.Y[16] = s.Z[16] = 0;
    const fs::path in = Dir / "collide.orbl", out = Dir / "out.orbl";
    Write(s, in);
    fs::remove(out);
    const Outcome o = Run({in.string(), out.string(), "--steps", "10", "--off", "pe,pes1,pes2"});
    Check(o.status == 1, "a fault exits 1");
    Check(o.err.find("Floating point division by zero") != std::string::npos, "fault named: " + o.err);
    Check(o.err.find("after 4 steps") != std::string::npos, "steps counted: " + o.err);
    StructureState last;
    Check(ReadStructureFile(last, out.string()), "last completed step written");
    LoadStructureRecord(last);
    // A speed of exactly 1 shows that nothing accelerated the particle on the way.
    Check(last.X[1] == 0 && last.Ux[1] == 1 && last.X[16] == 0, "output holds step 4");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: replay_check TOOL WORKDIR CASE\n");
        return 2;
    }
    Tool = argv[1];
    Dir = argv[2];
    // The cases write their input files here, so the directory must exist first. An existing one
    // is left as it is.
    fs::create_directories(Dir);
    const std::string which = argv[3];
    if (which == "run") CheckRun();
    else if (which == "options") CheckOptions();
    else if (which == "bad-arguments") CheckBadArguments();
    else if (which == "fault") CheckFault();
    else {
        std::fprintf(stderr, "unknown case %s\n", which.c_str());
        return 2;
    }
    // 1 means that at least one check failed; 2 is kept for a wrong call of this program.
    return Failures == 0 ? 0 : 1;
}
