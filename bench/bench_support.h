#pragma once
// What the benchmarks share: the structures they step (the usual constants on
// a random crowd, or the easy square) and a reporter that keeps each
// benchmark's best time.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "figures/figures.h"
#include "model/global.h"

inline void UsualConstants(StructureState& s) {
    s.A1 = 1;
    s.B1 = 2.718L;
    s.A2 = s.A3 = 1;
    s.B2 = s.B3 = 0.3L;
    s.C2 = s.C3 = 0.671L;
    s.D2 = s.D3 = 1.2L;
    s.Dt = 0.001L;
}

// Every `every`-th slot present, at rest, spread over a cube of side 3.
inline StructureState Cube(int every) {
    StructureState s;
    UsualConstants(s);
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> side(-1.5, 1.5);
    for (int k = 1; k <= MaxSlots; k += every) {
        s.Present[k] = 1;
        s.X[k] = s.NewX[k] = s.DisplayX[k] = side(rng);
        s.Y[k] = s.NewY[k] = s.DisplayY[k] = side(rng);
        s.Z[k] = s.NewZ[k] = s.DisplayZ[k] = side(rng);
    }
    return s;
}

inline StructureState EasySquare() {
    StructureState s;
    s.FigureMode = false;
    BuildFigure(s);
    s.Dt = 0.001L;
    return s;
}

// Console output as usual, plus the best real time per iteration of every
// benchmark over its repetitions (the one least disturbed by other load).
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
            const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto [it, fresh] = seconds.emplace(run.run_name.function_name, perIteration);
            if (!fresh && perIteration < it->second) it->second = perIteration;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double best(const std::string& name) const {
        const auto found = seconds.find(name);
        return found == seconds.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> seconds;
};

// Runs the registered benchmarks with their repetitions taking turns, so that
// a change in the load of the machine falls on all of them alike.
inline void RunInterleaved(int argc, char** argv, RecordingReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
}
