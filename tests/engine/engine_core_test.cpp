/*
 * Tests the Engine's cover bookkeeping against slow references. The helpers rebuild a game's
 * formations from subsets_of lists, redo adds, removes and moves through bump_cover and drop_cover
 * only, and recompute every counter from the active games. The tests cover fresh engines, a stop
 * while the lists are filled, single operations, slot reuse and long random sequences. Those
 * sequences are compared step by step with the literal versions and with engines rebuilt from
 * scratch. Status publishing and the canonical sort are tested too. The literal helpers write the
 * engine's fields directly, so they must update them in the same order as add_game, remove_game
 * and move_number, because the order of uncovered_list and candidates is compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/engine.h"
#include "engine/params.h"
#include "support/games.h"

namespace korvex {
namespace {

using fixtures::game;

// The formations of a game built from subsets_of lists, as literally as it is described.
std::vector<FormationMask> covered_by_lists(const Engine& e, GameMask game) {
    std::vector<FormationMask> out;
    const GameMask outside = e.full_mask & ~game;
    // A covered formation shares j numbers with the game, t ≤ j ≤ min(k, m), and takes its other
    // m−j from outside. For 15/6/4/5 this gives C(6,4)·C(9,1) + C(6,5)·C(9,0) = 135 + 6 = 141
    // formations, listed in ascending j.
    for (u32 j = e.params.t; j <= std::min(e.params.k, e.params.m); ++j)
        for (GameMask a : subsets_of(game, j))
            for (GameMask b : subsets_of(outside, e.params.m - j)) out.push_back(a | b);
    return out;
}

// Adding and removing a game with the formations of covered_by_lists.
void add_by_lists(Engine& e, GameMask g) {
    u32 s;
    // The most recently freed slot is reused first, and unique is zeroed before the bumps count it
    // up.
    if (!e.free_slots.empty()) {
        s = e.free_slots.back();
        e.free_slots.pop_back();
        e.games[s] = g;
        e.active[s] = 1;
        e.unique[s] = 0;
    } else {
        s = static_cast<u32>(e.games.size());
        e.games.push_back(g);
        e.active.push_back(1);
        e.unique.push_back(0);
    }
    // The colex rank of a formation is its index into cover, cover_xor and uncovered_pos.
    for (FormationMask f : covered_by_lists(e, g))
        e.bump_cover(static_cast<u32>(rank_combination(e.pascal, f)), s);
    e.count += 1;
    e.max_total = std::max(e.max_total, e.count);
    // A game covering no formation alone is a removal candidate. It is pushed only after all its
    // bumps, so it follows any slots those bumps pushed.
    if (e.unique[s] == 0 && e.candidate_mode) e.candidates.push_back(s);
}

void remove_by_lists(Engine& e, u32 s) {
    // The formations are dropped while the slot is still active; only then is it marked free and
    // counted as deleted.
    for (FormationMask f : covered_by_lists(e, e.games[s]))
        e.drop_cover(static_cast<u32>(rank_combination(e.pascal, f)), s);
    e.active[s] = 0;
    // Pushed to the back so that the next add takes it first.
    e.free_slots.push_back(s);
    e.count -= 1;
    e.deleted += 1;
}

// A move built from subsets_of lists: all gains, then all losses.
void move_by_lists(Engine& e, u32 s, GameMask out, GameMask in) {
    const GameMask g = e.games[s];
    // Only formations meeting the game in exactly t numbers cross the threshold. Gains are in plus
    // a (t−1)-subset a of the kept numbers plus m−t numbers b outside both the old game and in.
    // Losses use out in place of in, so no formation is both gained and lost.
    const auto as = subsets_of(g & ~out, e.params.t - 1);
    const auto bs = subsets_of(e.full_mask & ~(g | in), e.params.m - e.params.t);
    for (GameMask a : as)
        for (GameMask b : bs)
            e.bump_cover(static_cast<u32>(rank_combination(e.pascal, in | a | b)), s);
    for (GameMask a : as)
        for (GameMask b : bs)
            e.drop_cover(static_cast<u32>(rank_combination(e.pascal, out | a | b)), s);
    // games[s] changes only after every bump and drop, because as and bs were built from the old
    // game.
    e.games[s] = (g & ~out) | in;
    e.moved += 1;
}

// Every counter recomputed from the active games alone.
void expect_consistent(const Engine& e) {
    const u32 n = static_cast<u32>(e.cover.size());
    std::vector<u16> cover(n, 0);
    std::vector<u32> cover_xor(n, 0);
    u64 count = 0;
    for (u32 s = 0; s < e.games.size(); ++s) {
        if (!e.active[s]) continue;
        ++count;
        // Brute force over every formation for every slot. This is why the random test runs it
        // only every 50 steps and skips it for 30/5/3/6.
        for (u32 f = 0; f < n; ++f) {
            const u64 formation = unrank_combination(e.pascal, f, e.params.m);
            if (std::popcount(formation & e.games[s]) >= static_cast<int>(e.params.t)) {
                ++cover[f];
                // cover_xor is the XOR of the covering slot numbers. Where cover is 1, it is
                // exactly the lone coverer's slot, and the unique count below relies on that.
                cover_xor[f] ^= s;
            }
        }
    }
    ASSERT_EQ(e.count, count);
    ASSERT_EQ(e.cover, cover);
    ASSERT_EQ(e.cover_xor, cover_xor);
    std::vector<u32> unique(e.games.size(), 0);
    for (u32 f = 0; f < n; ++f)
        if (cover[f] == 1) ++unique[cover_xor[f]];
    for (u32 s = 0; s < e.games.size(); ++s)
        if (e.active[s]) {
            ASSERT_EQ(e.unique[s], unique[s]) << "slot " << s;
        }
    std::vector<u32> uncovered;
    for (u32 f = 0; f < n; ++f) {
        if (cover[f] == 0) {
            uncovered.push_back(f);
            // uncovered_pos gives each uncovered formation's index in uncovered_list; covered
            // formations hold kNotListed.
            ASSERT_EQ(e.uncovered_list.at(e.uncovered_pos[f]), f);
        } else {
            ASSERT_EQ(e.uncovered_pos[f], kNotListed);
        }
    }
    // Sorted, because the list's order depends on the history of operations, not only on the
    // current games.
    std::vector<u32> listed = e.uncovered_list;
    std::sort(listed.begin(), listed.end());
    ASSERT_EQ(listed, uncovered);
    std::vector<u32> free_slots = e.free_slots;
    std::sort(free_slots.begin(), free_slots.end());
    std::vector<u32> inactive;
    for (u32 s = 0; s < e.active.size(); ++s)
        if (!e.active[s]) inactive.push_back(s);
    ASSERT_EQ(free_slots, inactive);
}

TEST(Engine, NewEngineListsEveryFormationUncovered) {
    Engine e({15, 6, 4, 5}, 59087);
    // C(15,5) = 3003 formations, all uncovered and listed in rank order; the rng state is the seed
    // XORed with a fixed constant.
    ASSERT_EQ(e.uncovered_list.size(), 3003u);
    for (u32 f = 0; f < 3003; ++f) {
        ASSERT_EQ(e.uncovered_list[f], f);
        ASSERT_EQ(e.uncovered_pos[f], f);
    }
    EXPECT_EQ(e.rng.state, 59087u ^ 0x9E3779B97F4A7C15ULL);
    EXPECT_EQ(e.best, kU64Max);
    // full_mask has the low v bits set: 15 bits here, and all 64 for v = 64.
    EXPECT_EQ(e.full_mask, 0x7FFFu);
    EXPECT_EQ(Engine({64, 3, 2, 3}, 0).full_mask, kU64Max);
}

// A stop seen while the per-formation lists are filled leaves the engine cut before its
// first game, every formation uncovered; lists of one piece (65,536 formations) or fewer
// are always filled whole.
TEST(Engine, StopWhileTheListsAreFilled) {
    struct Case {
        ParamsDto p;
        bool stop;
        bool cut;
    };
    // 3003 formations fit in one piece and are filled whole even when stopped; C(20,8) needs two
    // pieces, so the stop cuts it.
    for (const auto& [p, stop, cut] :
         {Case{{15, 6, 4, 5}, true, false}, Case{{20, 8, 2, 8}, true, true},  // 125,970 formations
          Case{{20, 8, 2, 8}, false, false}}) {
        SCOPED_TRACE(testing::Message()
                     << p.v << "/" << p.k << "/" << p.t << "/" << p.m << (stop ? " stopped" : ""));
        // The flag is set before construction, so the engine sees the stop at its first check.
        const std::atomic<bool> flag{stop};
        Engine e(p, 1, &flag);
        const u64 n = e.pascal(p.v, p.m);
        EXPECT_EQ(e.cut_mid_change, cut);
        // Even when cut, uncovered_count reports all C(v,m) formations, though cover then holds
        // fewer entries.
        EXPECT_EQ(e.uncovered_count(), n);
        EXPECT_EQ(e.count, 0u);
        EXPECT_TRUE(e.snapshot_sorted().empty());
        if (cut) {
            EXPECT_LT(e.cover.size(), n);
            continue;
        }
        ASSERT_EQ(e.cover.size(), n);
        ASSERT_EQ(e.cover_xor.size(), n);
        ASSERT_EQ(e.uncovered_pos.size(), n);
        for (u32 f = 0; f < n; ++f) {
            ASSERT_EQ(e.cover[f], 0u);
            ASSERT_EQ(e.cover_xor[f], 0u);
            ASSERT_EQ(e.uncovered_list[f], f);
            ASSERT_EQ(e.uncovered_pos[f], f);
        }
    }
}

TEST(Engine, CoveredFormationsInListOrder) {
    // The cases include t = 1, t = m = 3 (a single j) and m > k, and v = 64 reaches the top bit of
    // the mask.
    for (ParamsDto p : {ParamsDto{15, 6, 4, 5}, ParamsDto{10, 4, 1, 3}, ParamsDto{10, 4, 3, 3},
                        ParamsDto{9, 6, 2, 7}, ParamsDto{64, 4, 2, 3}}) {
        Engine e(p, 1);
        SplitMix64 rng{7};
        for (int i = 0; i < 5; ++i) {
            const GameMask game = random_game(rng, p.v, p.k);
            const auto list = e.covered_formations(game);
            // covered_formations must give the same formations in the same order as the literal
            // lists.
            ASSERT_EQ(list, covered_by_lists(e, game));
            std::set<FormationMask> distinct(list.begin(), list.end());
            ASSERT_EQ(distinct.size(), list.size());
            u64 meeting = 0;  // brute force: every formation sharing at least t numbers
            for (u64 f = 0; f < e.cover.size(); ++f) {
                const u64 formation = unrank_combination(e.pascal, f, p.m);
                if (std::popcount(formation & game) >= static_cast<int>(p.t)) {
                    ++meeting;
                    ASSERT_TRUE(distinct.count(formation));
                }
            }
            ASSERT_EQ(meeting, list.size());
        }
    }
}

TEST(Engine, AddOneGame) {
    Engine e({15, 6, 4, 5}, 1);
    e.add_game(game({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(e.count, 1u);
    EXPECT_EQ(e.max_total, 1u);
    // Alone, the game is the lone coverer of all 141 formations it covers, so unique and the
    // uncovered count move by the same amount.
    EXPECT_EQ(e.unique[0], 141u);
    EXPECT_EQ(e.uncovered_list.size(), 3003u - 141u);
    expect_consistent(e);
}

TEST(Engine, SameGameTwiceWithCandidates) {
    Engine e({15, 6, 4, 5}, 1);
    e.candidate_mode = true;
    const GameMask g = game({2, 4, 6, 8, 10, 12});
    e.add_game(g);
    // After one add, the game covers its formations alone, so it is not yet a candidate.
    EXPECT_TRUE(e.candidates.empty());
    e.add_game(g);
    // The duplicate leaves each of its formations with two coverers, so neither slot covers any
    // formation alone.
    EXPECT_EQ(e.unique[0], 0u);
    EXPECT_EQ(e.unique[1], 0u);
    for (u64 f : e.covered_formations(g)) EXPECT_EQ(e.cover[rank_combination(e.pascal, f)], 2);
    // Slot 0 is pushed when its first formation gains a second coverer, slot 1 when added.
    EXPECT_EQ(e.candidates, (std::vector<u32>{0, 1}));
    expect_consistent(e);
}

TEST(Engine, FreedSlotsAreReusedLastFirst) {
    Engine e({9, 3, 2, 3}, 1);
    // Removing slots 1 then 3 leaves free_slots as [1, 3]. The next add takes 3 and the one after
    // takes 1, so games never grows.
    for (u32 i = 0; i < 4; ++i) e.add_game(game({1 + i, 2 + i, 3 + i}));
    e.remove_game(1);
    e.remove_game(3);
    EXPECT_EQ(e.count, 2u);
    EXPECT_EQ(e.deleted, 2u);
    e.add_game(game({1, 5, 9}));
    e.add_game(game({2, 6, 9}));
    EXPECT_EQ(e.games[3], game({1, 5, 9}));
    EXPECT_EQ(e.games[1], game({2, 6, 9}));
    EXPECT_EQ(e.games.size(), 4u);
    // max_total keeps the peak of 4 reached before the removals.
    EXPECT_EQ(e.max_total, 4u);
    expect_consistent(e);
}

TEST(Engine, RemovingTheOnlyCovererUncoversExactlyItsFormations) {
    Engine e({12, 5, 3, 4}, 1);
    e.add_game(game({1, 2, 3, 4, 5}));
    e.add_game(game({4, 5, 6, 7, 8}));
    const std::vector<u32> before = e.uncovered_list;
    // The formations slot 1 covers alone are exactly those that become uncovered when it goes.
    const u32 alone = e.unique[1];
    e.remove_game(1);
    EXPECT_EQ(e.uncovered_list.size(), before.size() + alone);
    // The earlier list keeps its order; the newly uncovered formations are appended.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), e.uncovered_list.begin()));
    for (std::size_t i = before.size(); i < e.uncovered_list.size(); ++i) {
        const u64 formation = unrank_combination(e.pascal, e.uncovered_list[i], 4);
        // Each appended formation meets the removed game in at least t = 3 numbers and the kept
        // game in fewer.
        EXPECT_GE(std::popcount(formation & game({4, 5, 6, 7, 8})), 3);
        EXPECT_LT(std::popcount(formation & game({1, 2, 3, 4, 5})), 3);
    }
    expect_consistent(e);
}

// Random adds, removes and moves against the same operations built from subsets_of lists
// (order included) and against engines rebuilt from the same games. 30/5/3/6 has enough
// formations for the counters to be fetched ahead of their updates; 14/3/1/8 has games
// meeting formations in 1 to 3 numbers, with 7 to 5 numbers outside the game.
TEST(Engine, RandomOperationsKeepEveryCounterExact) {
    struct Case {
        ParamsDto p;
        int steps;
        bool brute_force;
    } cases[] = {
        {{15, 6, 4, 5}, 600, true},  {{11, 4, 1, 3}, 600, true}, {{11, 5, 3, 3}, 600, true},
        {{10, 6, 2, 7}, 600, true},  {{64, 5, 2, 3}, 300, true}, {{8, 7, 7, 7}, 300, true},
        {{30, 5, 3, 6}, 150, false}, {{14, 3, 1, 8}, 300, true},
    };
    for (const Case& c : cases) {
        const ParamsDto p = c.p;
        SCOPED_TRACE(std::to_string(p.v) + "/" + std::to_string(p.k) + "/" + std::to_string(p.t) +
                     "/" + std::to_string(p.m));
        Engine e(p, 2024);
        Engine literal(p, 2024);
        e.candidate_mode = literal.candidate_mode = true;
        SplitMix64 rng{p.v * 1000u + p.m};
        for (int step = 0; step < c.steps; ++step) {
            const u64 op = rng.below(10);
            // With fewer than three games every step adds, so removals and moves always find an
            // active slot. Otherwise ops 0–2 add, 3–4 remove and 5–9 move one number.
            if (e.count < 3 || op < 3) {
                const GameMask g = random_game(rng, p.v, p.k);
                e.add_game(g);
                add_by_lists(literal, g);
            } else if (op < 5) {
                const u32 s = random_active_slot(rng, e.active);
                e.remove_game(s);
                remove_by_lists(literal, s);
            } else {
                const u32 s = random_active_slot(rng, e.active);
                const GameMask g = e.games[s];
                const GameMask out = rng.pick_bit(g);
                // out comes from inside the game and in from outside it, so the moved game keeps k
                // numbers.
                const GameMask in = rng.pick_bit(e.full_mask & ~g);
                e.move_number(s, out, in);
                move_by_lists(literal, s, out, in);
            }
            // Order-sensitive fields are compared at every step; the full arrays are compared only
            // every 50th step.
            ASSERT_EQ(e.uncovered_list, literal.uncovered_list) << step;
            ASSERT_EQ(e.unique, literal.unique) << step;
            ASSERT_EQ(e.candidates, literal.candidates) << step;
            ASSERT_EQ(e.games, literal.games) << step;
            if (step % 50 != 49) continue;
            ASSERT_EQ(e.cover, literal.cover);
            ASSERT_EQ(e.cover_xor, literal.cover_xor);
            ASSERT_EQ(e.uncovered_pos, literal.uncovered_pos);
            if (c.brute_force) expect_consistent(e);
            // rebuilt gets the same games from scratch. Its uncovered list may come in a different
            // order, so both lists are sorted before comparing.
            Engine rebuilt(p, 0);
            for (u32 s = 0; s < e.games.size(); ++s) {
                if (!e.active[s]) {  // keep the slot numbers, which cover_xor holds
                    rebuilt.games.push_back(0);
                    rebuilt.active.push_back(0);
                    rebuilt.unique.push_back(0);
                    continue;
                }
                // rebuilt never has free slots, so add_game appends and each active game lands at
                // its own slot number.
                rebuilt.add_game(e.games[s]);
            }
            ASSERT_EQ(rebuilt.cover, e.cover);
            ASSERT_EQ(rebuilt.cover_xor, e.cover_xor);
            for (u32 s = 0; s < e.games.size(); ++s) {
                if (!e.active[s]) continue;
                ASSERT_EQ(rebuilt.unique[s], e.unique[s]) << s;
            }
            std::vector<u32> a = rebuilt.uncovered_list, b = e.uncovered_list;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            ASSERT_EQ(a, b);
        }
        EXPECT_EQ(e.count, literal.count);
        EXPECT_EQ(e.moved, literal.moved);
        EXPECT_EQ(e.deleted, literal.deleted);
        EXPECT_EQ(e.max_total, literal.max_total);
    }
}

TEST(Engine, PublishCopiesTheBestWheelOnlyWhenItsSizeChanges) {
    Engine e({15, 6, 4, 5}, 1);
    SharedRun run;
    std::vector<Phase> traced;
    run.on_publish = [&](const RunStatus& status) { traced.push_back(status.phase); };
    e.add_game(game({1, 2, 3, 4, 5, 6}));
    e.moves = 7;
    // The last three arguments become temperature, target and way in the status; the other fields
    // come from the engine's counters.
    e.publish_status(run, Phase::Construindo, 0.5, 3, 11);
    EXPECT_EQ(traced, std::vector<Phase>{Phase::Construindo});
    EXPECT_EQ(run.status.phase, Phase::Construindo);
    EXPECT_EQ(run.status.total, 1u);
    EXPECT_EQ(run.status.best, 0u);
    EXPECT_TRUE(run.status.best_wheel.empty());
    EXPECT_EQ(run.status.moves, 7u);
    EXPECT_EQ(run.status.uncovered, 3003u - 141u);
    EXPECT_EQ(run.status.temperature, 0.5);
    EXPECT_EQ(run.status.target, 3u);
    EXPECT_EQ(run.status.way, 11u);
    EXPECT_FALSE(run.status.validated.has_value());

    e.best_wheel = {game({1, 2, 3, 4, 5, 6}), game({1, 2, 3, 4, 5, 7})};
    e.best = 2;
    e.publish_status(run, Phase::Reduzindo, 0.0, 0, 0);
    EXPECT_EQ(run.status.best, 2u);
    EXPECT_EQ(run.status.best_wheel, e.best_wheel);

    const auto first = e.best_wheel;
    // These games differ but the size is the same, so status keeps the earlier copy: copying
    // follows a change in best, not in contents.
    e.best_wheel = {game({1, 2, 3, 4, 5, 8}), game({1, 2, 3, 4, 5, 9})};
    e.publish_status(run, Phase::Reduzindo, 0.0, 0, 0);
    EXPECT_EQ(run.status.best_wheel, first);  // same size: not copied again

    e.best_wheel.pop_back();
    // best drops to 1, so the next publish copies the shorter wheel.
    e.best = 1;
    e.publish_status(run, Phase::Reduzindo, 0.0, 0, 0);
    EXPECT_EQ(run.status.best_wheel, e.best_wheel);
    EXPECT_EQ(run.status.best, 1u);
}

TEST(SortCanonical, LexicographicOrderOfTheNumberLists) {
    // Duplicates stay, and number lists compare as sequences: {1,2,5} comes before {1,3,4}
    // although its largest number is bigger.
    std::vector<GameMask> wheel = {game({2, 3, 4}), game({1, 3, 4}), game({1, 2, 5}),
                                   game({1, 3, 4})};
    sort_canonical(wheel);
    EXPECT_EQ(wheel, (std::vector<GameMask>{game({1, 2, 5}), game({1, 3, 4}), game({1, 3, 4}),
                                            game({2, 3, 4})}));
    // Number 64 uses the top bit of the mask.
    std::vector<GameMask> wide = {game({63, 64}), game({1, 64}), game({1, 2}), game({2, 64})};
    sort_canonical(wide);
    EXPECT_EQ(wide,
              (std::vector<GameMask>{game({1, 2}), game({1, 64}), game({2, 64}), game({63, 64})}));
}

TEST(Engine, SnapshotTakesActiveGamesInCanonicalOrder) {
    Engine e({9, 3, 2, 3}, 1);
    e.add_game(game({4, 5, 6}));
    e.add_game(game({1, 2, 9}));
    e.add_game(game({1, 2, 3}));
    // Slot 0 is freed; the two remaining games come out sorted rather than in slot order.
    e.remove_game(0);
    EXPECT_EQ(e.snapshot_sorted(), (std::vector<GameMask>{game({1, 2, 3}), game({1, 2, 9})}));
}

}  // namespace
}  // namespace korvex
