#pragma once
// What the checks of orbelin-replay share: starting the built tool on files
// they write themselves, and the structures they run.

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
#include <functional>
#include <limits>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "fixtures/usual_constants.h"
#include "model/errors.h"
#include "model/fast_step.h"
#include "model/global.h"
#include "model/integration.h"
#include "storage/structure_file.h"

namespace fs = std::filesystem;

namespace {

std::string Tool;
fs::path Dir;
int Failures = 0;

void Check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
        ++Failures;
    }
}

struct Outcome {
    int status = -1;
    std::string err;
    std::string out;
};

// Starts the tool directly (no shell) with stderr to a file, or to
// `errFd` when given; `fileSizeLimit` > 0 limits the size of what it writes.
pid_t Start(const std::vector<std::string>& args, int errFd = -1, rlim_t fileSizeLimit = 0) {
    const fs::path errFile = Dir / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = errFd >= 0 ? errFd : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        const int outFd = open((Dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(outFd, 1);
        if (fileSizeLimit > 0) {
            // A write past the limit then fails with EFBIG instead of killing.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(Tool.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(Tool.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

Outcome Finish(pid_t pid) {
    int raw = 0;
    waitpid(pid, &raw, 0);
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(Dir / "stderr.txt");
    o.err.assign(std::istreambuf_iterator<char>(in), {});
    std::ifstream out(Dir / "stdout.txt");
    o.out.assign(std::istreambuf_iterator<char>(out), {});
    return o;
}

Outcome Run(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0) {
    return Finish(Start(args, -1, fileSizeLimit));
}

std::vector<unsigned char> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// 60 particles on a 4 x 4 x 4 grid (four corners left out), all present, some
// moving, with non-zero reserved bytes and a presence byte of 2.
StructureState Grid() {
    StructureState s;
    UsualConstants(s, 0.001L);
    // The third group weaker, its shell a little wider.
    s.A3 = 0.5L;
    s.B3 = 0.35L, s.C3 = 0.7L, s.D3 = 1.4L;
    int slot = 1;
    for (int i = 0; i < 64 && slot <= MaxSlots; ++i) {
        const int x = i % 4, y = i / 4 % 4, z = i / 16;
        if ((x == 0 || x == 3) && (y == 0 || y == 3) && z == 3) continue;
        s.Present[slot] = 1;
        s.X[slot] = 0.8L * x;
        s.Y[slot] = 0.8L * y;
        s.Z[slot] = 0.8L * z;
        s.Ux[slot] = (slot % 3 - 1) * 0.1L;
        ++slot;
    }
    s.Present[33] = 2;
    for (int b : {10, 15, 116, 119, 3780, 3783}) s.StructureRecord[b] = static_cast<std::uint8_t>(b);
    return s;
}

void Write(StructureState s, const fs::path& p) {
    FillStructureRecord(s);
    WriteStructureFile(s, p.string());
}

// A moving grid, 60 particles with some slots absent.
StructureState MovingGrid() {
    StructureState s = Grid();
    for (int k : {7, 30, 52}) s.Present[k] = 0;
    for (int k = 1; k <= MaxSlots; ++k) {
        s.Uy[k] = 0.05L * (k % 4);
        s.Uz[k] = -0.03L * (k % 5);
    }
    return s;
}

// Reads "... after K steps" from the tool's message, or -1.
long long StepsIn(const std::string& err) {
    const std::size_t at = err.rfind(" after ");
    return at == std::string::npos ? -1 : std::atoll(err.c_str() + at + 7);
}

// With every interaction off particle 1 coasts onto the blocked particle 16
// in exactly four steps of 0.5; the fifth step fails.
StructureState Collision() {
    StructureState s = Grid();
    for (int k = 1; k <= MaxSlots; ++k) s.Present[k] = 0;
    s.Dt = 0.5L;
    s.Present[1] = s.Present[16] = 1;
    s.X[1] = -2, s.Y[1] = s.Z[1] = 0;
    s.Ux[1] = 1, s.Uy[1] = s.Uz[1] = 0;
    s.X[16] = s.Y[16] = s.Z[16] = 0;
    return s;
}

} // namespace
