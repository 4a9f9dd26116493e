// What writing a trajectory costs a long run: orbelin-replay runs 20,000
// steps of the dense 60-particle structure with and without
// `--trajectory x.xyz --every 100`, taking turns; the ratios of the best
// times (plain / with trajectory, 1 = free) are printed at the end, for the
// real time and for the CPU time the tool used (the steadier of the two when
// other programs share the cores).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "model/global.h"
#include "storage/structure_file.h"

namespace fs = std::filesystem;

namespace {

const fs::path Dir = fs::temp_directory_path() / ("replay_bench." + std::to_string(getpid()));

// The least CPU time of each variant's runs, in seconds.
std::map<bool, double> BestCpu;

// Runs the tool; returns its CPU time in seconds, or -1 when it failed.
double RunTool(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(REPLAY_TOOL)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(REPLAY_TOOL, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Replay(benchmark::State& bench, bool trajectory) {
    std::vector<std::string> args = {(Dir / "dense60.orbl").string(), (Dir / "out.orbl").string(),
                                     "--steps", "20000", "--quiet"};
    if (trajectory) args.insert(args.end(), {"--trajectory", (Dir / "x.xyz").string(), "--every", "100"});
    for (auto _ : bench) {
        const double cpu = RunTool(args);
        if (cpu < 0) {
            bench.SkipWithError("orbelin-replay failed");
            return;
        }
        bench.counters["cpu_s"] = cpu;
        const auto [it, fresh] = BestCpu.emplace(trajectory, cpu);
        if (!fresh) it->second = std::min(it->second, cpu);
    }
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
    if (plain > 0 && traced > 0 && BestCpu.size() == 2)
        std::printf("\n20,000 steps of dense60 (best of the repetitions), goal ratio >= 0.95:\n"
                    "  real time: plain %.2f s, trajectory every 100 steps %.2f s, ratio %.3f\n"
                    "  CPU time:  plain %.2f s, trajectory every 100 steps %.2f s, ratio %.3f\n"
                    "  trajectory %.1f MB\n",
                    plain, traced, plain / traced, BestCpu[false], BestCpu[true],
                    BestCpu[false] / BestCpu[true],
                    static_cast<double>(fs::file_size(Dir / "x.xyz")) / 1e6);
    fs::remove_all(Dir);
    benchmark::Shutdown();
    return 0;
}
