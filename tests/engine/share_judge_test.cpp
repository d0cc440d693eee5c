#include "engine/share_judge.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

// Feeds the judge one trial: every change it asks for is timed with the given wall and
// processor times (the i-th timed change of a block gets entry i of the tables), and the
// run after it; answers how many of the run's changes it shared.
struct Times {
    std::array<u64, ShareJudge::kBlock> wall;
    std::array<u64, ShareJudge::kBlock> cpu;
};

u32 shared_in_run(ShareJudge& judge, const Times& crew, const Times& one, u32 run) {
    u32 crew_i = 0, one_i = 0, shared = 0;
    for (u32 c = 0; c < 2 * ShareJudge::kBlock; ++c) {
        const ShareJudge::Next next = judge.next(ChangeKind::Move);
        if (!next.timed) continue;
        const Times& t = next.shared ? crew : one;
        u32& i = next.shared ? crew_i : one_i;
        judge.done(ChangeKind::Move, next.shared, t.wall[i], t.cpu[i]);
        ++i;
    }
    EXPECT_EQ(crew_i, ShareJudge::kBlock - 1);
    EXPECT_EQ(one_i, ShareJudge::kBlock - 1);
    for (u32 c = 0; c < run; ++c) {
        const ShareJudge::Next next = judge.next(ChangeKind::Move);
        EXPECT_FALSE(next.timed);
        shared += next.shared;
    }
    return shared;
}

Times same(u64 wall, u64 cpu) {
    Times t;
    t.wall.fill(wall);
    t.cpu.fill(cpu);
    return t;
}

TEST(ShareJudge, SharesOnlyWhenClearlyFasterForLittleMoreProcessorTime) {
    const struct {
        const char* name;
        Times crew;
        Times one;
        bool shares;
    } cases[] = {
        {"a third of the time for a little more processor", same(100, 320), same(300, 300), true},
        {"as fast", same(300, 310), same(300, 300), false},
        {"slower (cores taken by others)", same(900, 400), same(300, 300), false},
        {"faster but for twice the processor time", same(150, 600), same(300, 300), false},
        {"a crew held up once by a preempted helper",
         {{100, 100, 100, 100, 9000, 100, 100, 0}, {330, 330, 330, 330, 330, 330, 330, 0}},
         same(300, 300),
         false},
        {"one thread held up once",
         same(150, 330),
         {{300, 300, 300, 9000, 300, 300, 300, 0}, {300, 300, 300, 300, 300, 300, 300, 0}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShareJudge judge;
        const u32 run = ShareJudge::kFewestBetween;
        EXPECT_EQ(shared_in_run(judge, c.crew, c.one, run), c.shares ? run : 0u);
        EXPECT_EQ(judge.shares(ChangeKind::Move), c.shares);
        EXPECT_FALSE(judge.shares(ChangeKind::Add));  // each kind is judged on its own
    }
}

// The verdict follows the machine: a crew that paid stops being used once it no longer
// does, and the runs between trials grow while the verdict holds.
TEST(ShareJudge, JudgesAgainAndWaitsLongerWhileTheVerdictHolds) {
    ShareJudge judge;
    const Times fast = same(100, 320), slow = same(900, 400), one = same(300, 300);
    EXPECT_EQ(shared_in_run(judge, fast, one, ShareJudge::kFewestBetween),
              ShareJudge::kFewestBetween);
    EXPECT_EQ(shared_in_run(judge, fast, one, 2 * ShareJudge::kFewestBetween),
              2 * ShareJudge::kFewestBetween);
    EXPECT_EQ(shared_in_run(judge, slow, one, ShareJudge::kFewestBetween), 0u);
    EXPECT_FALSE(judge.shares(ChangeKind::Move));
}

}  // namespace
}  // namespace korvex
