// The formations one game covers, walked without building a list: the engine's own
// counter updates and the passes that are handed the parameters instead of an engine
// (the load's workers, the re-count) walk them alike.
#pragma once

#include <bit>
#include <span>

#include "engine/detail/outside_rows.h"
#include "engine/primitives.h"
#include "engine/subset_walk.h"

namespace korvex {

// For j from t to min(k, m): every j-subset of the game joined with every (m - j)-subset
// of the numbers outside it. Each covered formation comes up once, under the j it meets
// the game in.
template <class Fn>
inline void walk_covered_formations(const ParamsDto& params, GameMask all_numbers, GameMask game,
                                    Fn&& fn) {
    const GameMask outside = all_numbers & ~game;
    // Not std::min: with it, add_game, which inlines this walk, came out a few percent slower.
    const u32 top = params.k < params.m ? params.k : params.m;
    const u32 spare = static_cast<u32>(std::popcount(outside));
    for (u32 j = params.t; j <= top; ++j) {
        // Too few numbers outside the game to complete a formation: no j-subset of the game
        // gives one, and walking them all could take 2^63 steps (k near v, m near v).
        if (params.m - j > spare) continue;
        for (SubsetWalk in(game, j); in.valid(); in.next())
            for (SubsetWalk out(outside, params.m - j); out.valid(); out.next())
                fn(in.value() | out.value());
    }
}

namespace detail {

template <u32 Extra, class Fn>
inline void covered_rows(const PascalTable& pascal, OutsideRows& rows, GameMask game, u32 j,
                         Fn& fn) {
    for (SubsetWalk in(game, j); in.valid(); in.next()) {
        rows.set_part<Extra>(pascal, in.value());
        for_each_row_rank<Extra>(rows, rows.count, rows.base, fn);
    }
}

}  // namespace detail

// The colex ranks of the formations of walk_covered_formations, in its order: each
// j-subset's ranks are sums of its rows (outside_rows.h), one addition a formation instead
// of ranking every formation from its members.
template <class Fn>
inline void walk_covered_ranks(const ParamsDto& params, const PascalTable& pascal,
                               GameMask all_numbers, GameMask game, Fn&& fn) {
    const u32 t = params.t;
    const u32 m = params.m;
    const u32 top = params.k < m ? params.k : m;
    const GameMask outside = all_numbers & ~game;
    const u32 spare = static_cast<u32>(std::popcount(outside));
    OutsideRows rows;  // with m = t every formation lies inside the game: no outside row
    if (m > t) rows.set_outside(outside);
    for (u32 j = t; j <= top; ++j) {
        // Too few numbers outside: no formation meets the game in exactly j numbers.
        if (m - j > spare) continue;
        with_row_extra(m - j, [&](auto extra) {
            if constexpr (extra <= kRowExtra) {
                detail::covered_rows<extra>(pascal, rows, game, j, fn);
            } else {
                for (SubsetWalk in(game, j); in.valid(); in.next())
                    for (SubsetWalk out(outside, m - j); out.valid(); out.next())
                        fn(rank_combination(pascal, in.value() | out.value()));
            }
        });
    }
}

// The walk is only sound for games of exactly k numbers below v: any other game would
// reach ranks beyond the per-formation arrays, so the passes refuse it before starting.
inline void require_wheel_games(const ParamsDto& params, std::span<const GameMask> games) {
    const GameMask all_numbers = full_mask(params.v);
    for (GameMask game : games)
        if ((game & ~all_numbers) != 0 || static_cast<u32>(std::popcount(game)) != params.k)
            internal_error("jogo com dezena acima de v ou tamanho diferente de k");
}

}  // namespace korvex
