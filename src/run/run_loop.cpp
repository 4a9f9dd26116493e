#include "run/run_loop.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "model/errors.h"
#include "run/trajectory_writer.h"

namespace {

volatile std::sig_atomic_t StopAsked = 0;

extern "C" void AskToStop(int) { StopAsked = 1; }

using Clock = std::chrono::steady_clock;

// One line on the terminal, rewritten in place at most ten times a second.
class ProgressLine {
public:
    explicit ProgressLine(long long total) : total(total), start(Clock::now()), last(start) {}

    void Update(long long done) {
        const Clock::time_point now = Clock::now();
        if (now - last < std::chrono::milliseconds(100)) return;
        last = now;
        const double seconds = std::chrono::duration<double>(now - start).count();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
        char left[32] = "--:--:--";
        if (rate > 0) {
            const long long s = static_cast<long long>(static_cast<double>(total - done) / rate + 0.5);
            std::snprintf(left, sizeof left, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
        }
        std::fprintf(stderr, "\r\033[K%lld of %lld steps, %.0f steps/s, %s left", done, total, rate,
                     left);
        std::fflush(stderr);
        shown = true;
    }

    void Clear() {
        if (shown) std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        shown = false;
    }

private:
    long long total;
    Clock::time_point start, last;
    bool shown = false;
};

} // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

RunOutcome RunSteps(StructureState& s, const RunPlan& plan) {
    RunOutcome outcome;
    TrajectoryWriter* const trajectory = plan.trajectory;
    ProgressLine progress(plan.steps);
    auto writeFailed = [&] {
        outcome.end = RunOutcome::End::WriteFailed;
        outcome.writeError = trajectory->error();
    };

    if (trajectory && !trajectory->WriteFrame(s, 0)) writeFailed();
    while (outcome.end == RunOutcome::End::Completed && outcome.done < plan.steps) {
        if (StopAsked) {
            outcome.end = RunOutcome::End::Interrupted;
            break;
        }
        try {
            plan.step(s);
        } catch (const ArithmeticFault& e) {
            // The step restored its working copy; X..Uz hold the last completed step.
            outcome.end = RunOutcome::End::Fault;
            outcome.fault = e.what();
            break;
        }
        ++outcome.done;
        if (trajectory && outcome.done % plan.every == 0 && !trajectory->WriteFrame(s, outcome.done))
            writeFailed();
        if (plan.progress) progress.Update(outcome.done);
    }
    if (plan.progress) progress.Clear();

    if (trajectory) {
        if (trajectory->ok() && trajectory->lastStep() != outcome.done)
            trajectory->WriteFrame(s, outcome.done);
        if (!trajectory->Close()) outcome.writeError = trajectory->error();
    }
    return outcome;
}
