// Whether sharing a kind of change with the update crew pays on this run, on this machine,
// now: decided from the changes' own times and looked at again every so often, since the
// load of the machine (other programs, another tab's run) changes while a run goes on.
//
// For each kind, a cycle: a block of shared changes, a block of one-thread changes, each
// timed (wall time, and the processor time of every thread that worked on it), then a
// long run of changes made the way the blocks found better. Sharing wins only when it is
// clearly faster and costs not much more processor time than one thread: a crew on cores
// that other work wants is slower, and a crew that is only a little faster would take
// cores from the rest of the machine for little.
#pragma once

#include <array>

#include "engine/types.h"

namespace korvex {

enum class ChangeKind : u8 { Add, Remove, Move, Pick };
inline constexpr unsigned kChangeKinds = 4;

class ShareJudge {
public:
    // Changes per block of a trial (the first of each block is not timed: the crew may be
    // asleep, the caches cold), and changes between two trials: few after a trial that
    // changed the verdict, twice as many after each one that kept it, up to the most.
    static constexpr u32 kBlock = 8;
    static constexpr u32 kFewestBetween = 64;
    static constexpr u32 kMostBetween = 1024;
    // Sharing wins when its wall time is at most this part of one thread's...
    static constexpr double kWallAtMost = 0.9;
    // ...and its processor time at most this many times one thread's.
    static constexpr double kCpuAtMost = 1.6;

    struct Next {
        bool shared;
        bool timed;  // hand the change's times to done()
    };
    Next next(ChangeKind kind);
    void done(ChangeKind kind, bool shared, u64 wall_ns, u64 cpu_ns);
    bool shares(ChangeKind kind) const { return kinds_[static_cast<unsigned>(kind)].share; }

private:
    // The times of one block's timed changes, summed: a crew held up by a helper that lost
    // its processor in the middle of a change is what sharing costs on a busy machine.
    struct Tally {
        u64 wall_ns = 0;
        u64 cpu_ns = 0;
        u32 changes = 0;
    };
    struct Kind {
        u32 step = 0;  // place in the cycle: shared block, one-thread block, the run
        u32 between = kFewestBetween;
        bool share = false;
        std::array<Tally, 2> tally;  // one thread, shared
    };
    std::array<Kind, kChangeKinds> kinds_;
};

}  // namespace korvex
