/*
 * Steps each change kind through its trial cycle, sums the timed changes of both blocks, and, at
 * the one-thread block's last timed change, compares their averages to set the kind's verdict
 * until the next trial.
 */
#include "engine/share_judge.h"

#include <algorithm>

namespace korvex {

ShareJudge::Next ShareJudge::next(ChangeKind kind) {
    Kind& k = kinds_[static_cast<unsigned>(kind)];
    const u32 step = k.step;
    // With kBlock 8 and between 64, steps run 0 to 79 and wrap: 0-7 are shared, 8-15 one-thread,
    // and 16-79 follow the verdict.
    k.step = step + 1 == 2 * kBlock + k.between ? 0 : step + 1;
    if (step < kBlock) return {true, step != 0};
    if (step < 2 * kBlock) return {false, step != kBlock};
    return {k.share, false};
}

void ShareJudge::done(ChangeKind kind, bool shared, u64 wall_ns, u64 cpu_ns) {
    Kind& k = kinds_[static_cast<unsigned>(kind)];
    Tally& t = k.tally[shared];
    t.wall_ns += wall_ns;
    t.cpu_ns += cpu_ns;
    t.changes += 1;
    // The last timed change of the one-thread block: the trial's verdict.
    const Tally& one = k.tally[0];
    const Tally& crew = k.tally[1];
    // Steps 0 and 8 are untimed, so the one-thread block holds seven timed changes.
    if (shared || one.changes < kBlock - 1 || crew.changes == 0) return;
    const double wall_one = static_cast<double>(one.wall_ns) / one.changes;
    const double cpu_one = static_cast<double>(one.cpu_ns) / one.changes;
    const double wall_crew = static_cast<double>(crew.wall_ns) / crew.changes;
    const double cpu_crew = static_cast<double>(crew.cpu_ns) / crew.changes;
    const bool share = wall_crew <= kWallAtMost * wall_one && cpu_crew <= kCpuAtMost * cpu_one;
    k.between = share == k.share ? std::min(2 * k.between, kMostBetween) : kFewestBetween;
    k.share = share;
    k.tally = {};
}

}  // namespace korvex
