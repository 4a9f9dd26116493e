/*
 * Drives a structure through its steps and hands the states to the observers in list order. The
 * end value of the outcome steers it all: while it is Completed the loop goes on, and anything
 * else stops both the loop and the remaining observer calls. Signals merely set a flag, which is
 * read between steps, so a step in progress is not cut short. Finish reaches all observers however
 * the run ended, even when Begin failed.
 */
#include "run/run_loop.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "model/errors.h"

namespace {

// A handler may write this type without a data race. Nothing here clears it again, so a later
// RunSteps with steps to do ends as Interrupted before its first one.
volatile std::sig_atomic_t StopAsked = 0;

extern "C" void AskToStop(int) { StopAsked = 1; }

using Clock = std::chrono::steady_clock;

// One line on the terminal, rewritten in place at most ten times a second.
class ProgressLine {
public:
    explicit ProgressLine(long long total) : total(total), start(Clock::now()), last(start) {}

    void Update(long long done) {
        const Clock::time_point now = Clock::now();
        // Because last starts at the start time, a run shorter than 100 ms shows no line at all.
        if (now - last < std::chrono::milliseconds(100)) return;
        last = now;
        const double seconds = std::chrono::duration<double>(now - start).count();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
        char left[32] = "--:--:--";
        if (rate > 0) {
            // Rounded to the nearest second before splitting: 7384 s left gives 2, 7384 / 60 % 60
            // = 3 and 4, shown as 2:03:04.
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
    // System calls such as write resume after the signal instead of failing with EINTR, which
    // would look like a failed write.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool InterruptAsked() { return StopAsked != 0; }

RunOutcome RunSteps(StructureState& s, const RunPlan& plan) {
    RunOutcome outcome;
    ProgressLine progress(plan.steps);
    auto failed = [&](RunObserver* o) {
        outcome.end = RunOutcome::End::WriteFailed;
        outcome.writeError = o->failure();
        outcome.failedFile = o->name();
    };
    // The end is tested again before each observer, so the first failure keeps its reason and the
    // observers after it are not called.
    auto each = [&](auto&& call) {
        for (RunObserver* o : plan.observers)
            if (outcome.end == RunOutcome::End::Completed && !call(o)) failed(o);
    };
    auto checkpoint = [&] {
        each([&](RunObserver* o) { return o->Checkpoint(); });
        if (plan.checkpoint && outcome.end == RunOutcome::End::Completed) {
            const std::string error = plan.checkpoint(s);
            if (!error.empty()) {
                outcome.end = RunOutcome::End::WriteFailed;
                outcome.writeError = error;
            }
        }
    };

    each([&](RunObserver* o) { return o->Begin(s, plan.firstStep); });
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(plan.checkpointSeconds < 0 ? 0 : plan.checkpointSeconds));
    Clock::time_point nextPoll = Clock::now() + plan.poll;
    Clock::time_point nextCheckpoint = Clock::now() + interval;
    while (outcome.end == RunOutcome::End::Completed && outcome.done < plan.steps) {
        if (StopAsked) {
            outcome.end = RunOutcome::End::Interrupted;
            break;
        }
        // Counted over the whole run: with firstStep 100, the first pass gives BeforeStep 100 and
        // AfterStep 101.
        const long long step = plan.firstStep + outcome.done;
        each([&](RunObserver* o) { return o->BeforeStep(s, step); });
        if (outcome.end != RunOutcome::End::Completed) break;
        try {
            plan.step(s);
        } catch (const ArithmeticFault& e) {
            // The step restored its working copy; X..Uz hold the last completed step.
            outcome.end = RunOutcome::End::Fault;
            // done is not raised for the faulted step, so Finish gets the number of the last
            // completed one.
            outcome.fault = e.what();
            outcome.cause = e.fault;
            break;
        }
        ++outcome.done;
        each([&](RunObserver* o) { return o->AfterStep(s, step + 1); });
        if (plan.progress) progress.Update(outcome.done);
        const Clock::time_point now = Clock::now();
        if (plan.checkpointSeconds >= 0 && now >= nextCheckpoint && outcome.done < plan.steps) {
            checkpoint();
            // Timed from the end of the checkpoint, so that a slow one is not followed at once by
            // the next.
            nextCheckpoint = Clock::now() + interval;
        }
        if (plan.keepGoing && now >= nextPoll) {
            if (!plan.keepGoing()) outcome.end = RunOutcome::End::Interrupted;
            nextPoll = Clock::now() + plan.poll;
        }
    }
    if (plan.progress) progress.Clear();

    const long long last = plan.firstStep + outcome.done;
    for (RunObserver* o : plan.observers) {
        // A failure here leaves the end as it was, so a Completed run can still carry a
        // writeError; an earlier reason is not overwritten.
        if (!o->Finish(s, last, outcome.end) && outcome.writeError.empty()) {
            outcome.writeError = o->failure();
            outcome.failedFile = o->name();
        }
    }
    return outcome;
}
