// What keeping a long run costs: orbelin-replay runs 20,000 steps of the
// dense 60-particle structure plain, with `--trajectory x.xyz --every 100`,
// with `--record x.orbr --every 100`, and with a checkpoint every second
// (OUT rewritten, files made durable), taking turns; the ratios of the best
// times (plain / variant, 1 = free) are printed at the end, for the real time
// and for the CPU time the tool used (the steadier of the two when other
// programs share the cores). A checkpoint's cost at the default interval of
// 60 s follows from the one-second variant. Last, the time to read a random
// frame of a 100,000-frame run file, and to open it as it is, made 100 GB
// with holes, and with damage longer than a killed run leaves before those
// holes (the frames are then counted from the first): opening costs what the
// file holds, not its size on paper.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "model/global.h"
#include "run/run_file_reader.h"
#include "run/run_file_writer.h"
#include "storage/structure_file.h"

namespace fs = std::filesystem;

namespace {

const fs::path Dir = fs::temp_directory_path() / ("replay_bench." + std::to_string(getpid()));

enum class Variant { Plain, Trajectory, Record, Checkpoints };

struct VariantInfo {
    Variant variant;
    const char* name;
    const char* what;
};

constexpr VariantInfo Variants[] = {
    {Variant::Plain, "replay_20000/plain", "plain"},
    {Variant::Trajectory, "replay_20000/trajectory_every_100", "--trajectory --every 100"},
    {Variant::Record, "replay_20000/record_every_100", "--record --every 100"},
    {Variant::Checkpoints, "replay_20000/checkpoint_every_second", "--checkpoint 1"},
};

// The least CPU time of each variant's runs, in seconds.
std::map<Variant, double> BestCpu;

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

void Replay(benchmark::State& bench, Variant variant) {
    std::vector<std::string> args = {(Dir / "dense60.orbl").string(), (Dir / "out.orbl").string(),
                                     "--steps", "20000", "--quiet"};
    if (variant == Variant::Trajectory)
        args.insert(args.end(), {"--trajectory", (Dir / "x.xyz").string(), "--every", "100"});
    if (variant == Variant::Record) args.insert(args.end(), {"--record", (Dir / "x.orbr").string(), "--every", "100"});
    if (variant == Variant::Checkpoints) args.insert(args.end(), {"--checkpoint", "1"});
    for (auto _ : bench) {
        const double cpu = RunTool(args);
        if (cpu < 0) {
            bench.SkipWithError("orbelin-replay failed");
            return;
        }
        bench.counters["cpu_s"] = cpu;
        const auto [it, fresh] = BestCpu.emplace(variant, cpu);
        if (!fresh) it->second = std::min(it->second, cpu);
    }
}

// A run file of `frames` frames of the dense structure, written as a run writes it.
void WriteRunFile(const fs::path& path, long long frames) {
    StructureState s = Cube(1);
    const auto writer = RunFileWriter::Create(path.string(), 1);
    writer->Begin(s, 0);
    for (long long k = 1; k < frames; ++k) {
        s.X[1] += 1e-3L; // frames differ, as in a run
        writer->AfterStep(s, k);
    }
    writer->Checkpoint();
}

// Reads frames picked at random; frames stay in the page cache, as after a run.
void RandomFrame(benchmark::State& bench, const RunFileReader& reader) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<long long> pick(0, reader.frameCount() - 1);
    for (auto _ : bench) benchmark::DoNotOptimize(reader.frame(pick(rng)));
}

} // namespace

int main(int argc, char** argv) {
    fs::create_directories(Dir);
    StructureState s = Cube(1);
    FillStructureRecord(s);
    WriteStructureFile(s, (Dir / "dense60.orbl").string());

    for (const VariantInfo& v : Variants)
        benchmark::RegisterBenchmark(v.name, [variant = v.variant](benchmark::State& b) { Replay(b, variant); })
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->Unit(benchmark::kSecond);
    constexpr long long Frames = 100000;
    WriteRunFile(Dir / "big.orbr", Frames);
    const RunFileReader big((Dir / "big.orbr").string());
    benchmark::RegisterBenchmark("run_file_100000/random_frame",
                                 [&big](benchmark::State& b) { RandomFrame(b, big); })
        ->Unit(benchmark::kMicrosecond);

    // The same frames with a sparse tail, and with damage before it.
    const fs::path sparse = Dir / "sparse.orbr", damaged = Dir / "damaged.orbr";
    fs::copy_file(Dir / "big.orbr", sparse);
    fs::resize_file(sparse, 100ULL << 30);
    fs::copy_file(Dir / "big.orbr", damaged);
    {
        std::ofstream tail(damaged, std::ios::binary | std::ios::app);
        tail << std::string(static_cast<std::size_t>(RunFileReader::TailWindow + 1) * RunFrameSize, '\x5a');
    }
    fs::resize_file(damaged, 100ULL << 30);
    const std::pair<const char*, fs::path> openings[] = {
        {"run_file_100000/open", Dir / "big.orbr"},
        {"run_file_100000/open_100GB_holes", sparse},
        {"run_file_100000/open_damage_100GB_holes", damaged},
    };
    benchmark::RegisterBenchmark("run_file_100000/read_every_frame", [&big](benchmark::State& b) {
        for (auto _ : b) benchmark::DoNotOptimize(big.checkFrames().whole);
    })->Unit(benchmark::kMillisecond);
    for (const auto& [name, path] : openings)
        benchmark::RegisterBenchmark(name, [path = path](benchmark::State& b) {
            for (auto _ : b) benchmark::DoNotOptimize(RunFileReader(path.string()).frameCount());
        })->Unit(benchmark::kMillisecond);

    RecordingReporter reporter;
    RunInterleaved(argc, argv, reporter);
    const double plain = reporter.best(Variants[0].name);
    if (plain > 0 && BestCpu.size() == std::size(Variants)) {
        std::printf("\n20,000 steps of dense60 (best of the repetitions), ratio plain / variant, goal >= 0.95:\n");
        for (const VariantInfo& v : Variants) {
            const double real = reporter.best(v.name);
            std::printf("  %-26s real %6.2f s (ratio %.3f), CPU %6.2f s (ratio %.3f)\n", v.what, real,
                        real > 0 ? plain / real : 0.0, BestCpu[v.variant], BestCpu[Variant::Plain] / BestCpu[v.variant]);
        }
        // One checkpoint a second costs (t1 - t0) / t0 of the run; at the
        // default of one a minute, a sixtieth of that.
        const double perSecond = BestCpu[Variant::Checkpoints] / BestCpu[Variant::Plain] - 1;
        std::printf("  checkpoints at the default 60 s: %.4f %% of the run time (CPU; goal < 1 %%)\n",
                    perSecond / 60 * 100);
        std::printf("  trajectory %.1f MB, run file %.1f MB\n",
                    static_cast<double>(fs::file_size(Dir / "x.xyz")) / 1e6,
                    static_cast<double>(fs::file_size(Dir / "x.orbr")) / 1e6);
    }
    const double read = reporter.best("run_file_100000/random_frame");
    std::printf("a random frame of a %lld-frame run file (%.0f MB): %.2f us\n", Frames,
                static_cast<double>(fs::file_size(Dir / "big.orbr")) / 1e6, read * 1e6);
    const double open = reporter.best("run_file_100000/open"), all = reporter.best("run_file_100000/read_every_frame");
    if (open > 0 && all > 0)
        std::printf("opening it: %.3f ms; made 100 GB with holes: %.3f ms (ratio to opening it %.2f); with damage "
                    "before the holes, every frame counted: %.1f ms (ratio to reading every frame %.2f)\n",
                    open * 1e3, reporter.best("run_file_100000/open_100GB_holes") * 1e3,
                    reporter.best("run_file_100000/open_100GB_holes") / open,
                    reporter.best("run_file_100000/open_damage_100GB_holes") * 1e3,
                    reporter.best("run_file_100000/open_damage_100GB_holes") / all);
    fs::remove_all(Dir);
    benchmark::Shutdown();
    return 0;
}
