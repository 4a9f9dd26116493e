// What writing a trajectory costs a long run: orbelin-replay runs 20,000
// steps of the dense 60-particle structure with and without
// `--trajectory x.xyz --every 100`, taking turns; the ratio of the best
// times (plain / with trajectory, 1 = free) is printed at the end.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "model/global.h"
#include "storage/structure_file.h"

namespace fs = std::filesystem;

namespace {

const fs::path Dir = fs::temp_directory_path() / ("replay_bench." + std::to_string(getpid()));

bool RunTool(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(REPLAY_TOOL)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(REPLAY_TOOL, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Replay(benchmark::State& bench, bool trajectory) {
    std::vector<std::string> args = {(Dir / "dense60.orbl").string(), (Dir / "out.orbl").string(),
                                     "--steps", "20000", "--quiet"};
    if (trajectory) args.insert(args.end(), {"--trajectory", (Dir / "x.xyz").string(), "--every", "100"});
    for (auto _ : bench)
        if (!RunTool(args)) bench.SkipWithError("orbelin-replay failed");
}

} // namespace

int main(int argc, char** argv) {
    fs::create_directories(Dir);
    StructureState s = Cube(1);
    FillStructureRecord(s);
    WriteStructureFile(s, (Dir / "dense60.orbl").string());

    for (const bool trajectory : {false, true})
        benchmark::RegisterBenchmark(trajectory ? "replay_20000/trajectory_every_100" : "replay_20000/plain",
                                     [trajectory](benchmark::State& b) { Replay(b, trajectory); })
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->Unit(benchmark::kSecond);

    RecordingReporter reporter;
    RunInterleaved(argc, argv, reporter);
    const double plain = reporter.best("replay_20000/plain"),
                 traced = reporter.best("replay_20000/trajectory_every_100");
    if (plain > 0 && traced > 0)
        std::printf("\n20,000 steps of dense60: plain %.2f s, with a trajectory every 100 steps "
                    "%.2f s (%.1f MB); speed ratio plain/trajectory %.3f (goal >= 0.95)\n",
                    plain, traced, static_cast<double>(fs::file_size(Dir / "x.xyz")) / 1e6,
                    plain / traced);
    fs::remove_all(Dir);
    benchmark::Shutdown();
    return 0;
}
