#include "engine/detail/shared_changes.h"

#include <time.h>
#include <algorithm>

#include <atomic>
#include <chrono>
#include <unordered_set>

#include "engine/detail/lookahead_ring.h"
#include "engine/detail/outside_rows.h"
#include "engine/recount.h"

namespace korvex {
namespace {

// Formations a piece holds at least, and pieces per thread of the crew: enough pieces that
// a thread that wakes late still finds work, few enough that claiming one is cheap.
constexpr u64 kPieceLeast = 1024;
constexpr u64 kPiecesPerThread = 4;

// The parts of one size of a change, each with the same outside rows: a formation is a
// part and b members of the outside numbers.
struct PartLevel {
    std::vector<GameMask> parts;
    u32 extra = 0;
    u64 rows_per_part = 0;
    u64 first_position = 0;  // in the one-thread walk, of the level's first formation
};

// Consecutive formations of one level: whole parts [part_from, part_to), or, of the one part
// part_from, the rows whose highest member is at places [top_from, top_to).
struct ChangePiece {
    u32 level = 0;
    u32 part_from = 0;
    u32 part_to = 0;
    u32 top_from = 0;
    u32 top_to = 0;
};

struct SharedChange {
    OutsideRows outside;  // the outside numbers; each piece sets its own parts
    std::vector<PartLevel> levels;
    std::vector<ChangePiece> pieces;
};

// A formation index and its place in the one-thread walk, as handed to the updates.
struct TouchAt {
    u32 formation;
    u32 position;
};

void cut_into_pieces(const Engine& e, SharedChange& change, u64 target) {
    for (u32 l = 0; l < change.levels.size(); ++l) {
        const PartLevel& level = change.levels[l];
        const u32 parts = static_cast<u32>(level.parts.size());
        const u32 top_end = level.extra == 0 ? 1 : change.outside.count;
        const u32 top_begin = level.extra == 0 ? 0 : level.extra - 1;
        if (level.rows_per_part == 0) continue;
        u32 from = 0;
        while (from < parts) {
            if (level.rows_per_part < target || level.extra == 0) {
                const u64 whole = std::max<u64>(1, target / level.rows_per_part);
                const u32 to = static_cast<u32>(std::min<u64>(parts, from + whole));
                change.pieces.push_back({l, from, to, top_begin, top_end});
                from = to;
                continue;
            }
            // One part's rows by their highest member: C(j, extra - 1) rows have it at j.
            u32 top = top_begin;
            while (top < top_end) {
                u64 rows = 0;
                u32 end = top;
                while (end < top_end && rows < target) rows += e.pascal(end++, level.extra - 1);
                change.pieces.push_back({l, from, from + 1, top, end});
                top = end;
            }
            ++from;
        }
    }
}

template <u32 Extra, class Apply>
void walk_piece(const Engine& e, const SharedChange& change, const ChangePiece& piece,
                Apply& apply) {
    const PartLevel& level = change.levels[piece.level];
    OutsideRows rows = change.outside;
    for (u32 p = piece.part_from; p < piece.part_to; ++p) {
        rows.set_part<Extra>(e.pascal, level.parts[p]);
        u64 position = level.first_position + p * level.rows_per_part;
        if constexpr (Extra == 0) {
            apply(TouchAt{static_cast<u32>(rows.base), static_cast<u32>(position)});
        } else {
            position += e.pascal(piece.top_from, Extra);
            auto touch = [&](u64 rank) {
                apply(TouchAt{static_cast<u32>(rank), static_cast<u32>(position++)});
            };
            for (u32 j = piece.top_from; j < piece.top_to; ++j)
                for_each_row_rank<Extra - 1>(rows, j, rows.base + rows.at[Extra - 1][j], touch);
        }
    }
}

// apply for every formation of the piece, in the one-thread order; with large counters
// each formation's counters are fetched some formations ahead of its update.
template <class Apply>
void update_piece(const Engine& e, const SharedChange& change, const ChangePiece& piece,
                  Apply& apply) {
    const u32 extra = change.levels[piece.level].extra;
    auto walk = [&](auto& sink) {
        with_row_extra(extra, [&](auto x) {
            if constexpr (x <= kRowExtra) walk_piece<x>(e, change, piece, sink);
        });
    };
    if (e.cover.size() < kPrefetchFrom) {
        walk(apply);
        return;
    }
    LookaheadRing<TouchAt, Apply> ring{apply};
    auto ahead = [&](TouchAt touch) {
        __builtin_prefetch(&e.cover[touch.formation], 1);
        __builtin_prefetch(&e.cover_xor[touch.formation], 1);
        ring.push(touch);
    };
    walk(ahead);
    ring.drain();
}

// What one piece found besides its counter updates.
struct PieceNotes {
    // A unique count that fell (a formation's only coverer got company): the coverer and
    // where in the one-thread walk, and whether this fall took it to 0.
    struct Fall {
        u32 position;
        u32 slot;
        bool to_zero;
    };
    std::vector<Fall> falls;
    u64 first_covers = 0;  // formations the added game covers alone
    u64 broken = 0;        // updates that contradict the change's conditions
};

u32 unique_fall(Engine& e, u32 slot) {
    return std::atomic_ref<u32>(e.unique[slot]).fetch_sub(1, std::memory_order_relaxed);
}

void unique_rise(Engine& e, u32 slot) {
    std::atomic_ref<u32>(e.unique[slot]).fetch_add(1, std::memory_order_relaxed);
}

void flip_alone_shared(Engine& e, u32 f) {
    if (e.alone_kept)
        std::atomic_ref<u64>(e.alone_bits[f >> 6])
            .fetch_xor(u64{1} << (f & 63), std::memory_order_relaxed);
}

// The game in slot s now covers f too.
template <bool Falls>
void shared_bump(Engine& e, u32 s, TouchAt touch, PieceNotes& notes) {
    const u32 f = touch.formation;
    const u16 before = e.cover[f];
    if (before == 0) {
        notes.first_covers += 1;
        flip_alone_shared(e, f);
    } else if (before == 1) {
        const u32 o = e.cover_xor[f];
        const u32 was = unique_fall(e, o);
        if constexpr (Falls) notes.falls.push_back({touch.position, o, was == 1});
        flip_alone_shared(e, f);
    }
    e.cover[f] = before + 1;
    e.cover_xor[f] ^= s;
}

// The game in slot s no longer covers f, which another game still covers.
void shared_drop(Engine& e, u32 s, TouchAt touch, PieceNotes& notes) {
    const u32 f = touch.formation;
    const u16 after = e.cover[f] - 1;
    e.cover[f] = after;
    e.cover_xor[f] ^= s;
    if (after == 1) {
        unique_rise(e, e.cover_xor[f]);
        flip_alone_shared(e, f);
    } else if (after == 0) {
        notes.broken += 1;
    }
}

// Runs every piece of the change on the crew with update(touch, notes) and returns each
// piece's notes, in the pieces' order.
template <class Update>
std::vector<PieceNotes> share(Engine& e, const SharedChange& change, Update&& update) {
    std::vector<PieceNotes> notes(change.pieces.size());
    auto task = [&](u32 i) {
        auto apply = [&](TouchAt touch) { update(touch, notes[i]); };
        update_piece(e, change, change.pieces[i], apply);
    };
    e.crew->run(static_cast<u32>(change.pieces.size()), task);
    for (const PieceNotes& n : notes)
        if (n.broken) internal_error("mudanca repartida contradiz as suas condicoes");
    return notes;
}

// The levels of a game's formations: its j-subsets for j from t to min(k, m).
SharedChange game_change(const Engine& e, GameMask game) {
    SharedChange change;
    const u32 t = e.params.t;
    const u32 m = e.params.m;
    const GameMask outside = e.full_mask & ~game;
    const u32 spare = static_cast<u32>(std::popcount(outside));
    change.outside.set_outside(outside);
    for (u32 j = t; j <= std::min(e.params.k, m); ++j) {
        if (m - j > spare) continue;
        PartLevel level;
        level.extra = m - j;
        level.rows_per_part = e.pascal(spare, m - j);
        for (SubsetWalk in(game, j); in.valid(); in.next()) level.parts.push_back(in.value());
        change.levels.push_back(std::move(level));
    }
    return change;
}

u64 target_piece(const Engine& e, u64 formations) {
    return std::max(kPieceLeast, formations / (u64{e.crew->size()} * kPiecesPerThread));
}

}  // namespace

u64 game_formations(const Engine& e) {
    const u32 k = e.params.k;
    const u32 m = e.params.m;
    const u32 spare = e.params.v - k;
    u64 total = 0;
    for (u32 j = e.params.t; j <= std::min(k, m); ++j)
        if (m - j <= spare) total += e.pascal(k, j) * e.pascal(spare, m - j);
    return total;
}

u64 move_formations(const Engine& e) {
    const u32 b = e.params.m - e.params.t;
    const u32 spare = e.params.v - e.params.k - 1;
    return b > spare ? 0 : 2 * e.pascal(e.params.k - 1, e.params.t - 1) * e.pascal(spare, b);
}

namespace {

u64 now_ns() {
    return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
}

u64 thread_cpu_ns() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<u64>(used.tv_sec) * 1'000'000'000u + static_cast<u64>(used.tv_nsec);
}

u64 cpu_ns(Engine& e, bool shared) {
    return thread_cpu_ns() + (shared ? e.crew->helpers_cpu_ns() : 0);
}

}  // namespace

CrewCall crew_call(Engine& e, u64 formations, ChangeKind kind) {
    CrewCall call;
    call.kind = kind;
    if (formations < e.crew_from || e.params.m - e.params.t > kRowExtra) return call;
    if (!e.crew) {
        const unsigned workers = pass_worker_count(e.pass_workers);
        if (workers < 2) return call;
        e.crew = std::make_unique<UpdateCrew>(workers - 1);
    }
    if (e.crew->size() < 2) return call;
    if (e.crew_from != kCrewFrom) {
        call.shared = true;
        return call;
    }
    const ShareJudge::Next next = e.judge.next(kind);
    call.shared = next.shared;
    call.timed = next.timed;
    if (call.timed) {
        call.cpu_from = cpu_ns(e, call.shared);
        call.wall_from = now_ns();
    }
    return call;
}

void crew_timed(Engine& e, const CrewCall& call) {
    if (!call.timed) return;
    const u64 wall = now_ns() - call.wall_from;
    const u64 cpu = cpu_ns(e, call.shared) - call.cpu_from;
    e.judge.done(call.kind, call.shared, wall, cpu);
}

void crew_add(Engine& e, u32 s, GameMask game) {
    const u64 formations = game_formations(e);
    e.count_work(formations);
    SharedChange change = game_change(e, game);
    cut_into_pieces(e, change, target_piece(e, formations));
    const auto notes =
        share(e, change, [&](TouchAt touch, PieceNotes& n) { shared_bump<false>(e, s, touch, n); });
    u64 first_covers = 0;
    for (const PieceNotes& n : notes) first_covers += n.first_covers;
    e.unique[s] += static_cast<u32>(first_covers);
    e.unlisted_uncovered -= first_covers;
}

void crew_remove(Engine& e, u32 s) {
    const u64 formations = game_formations(e);
    e.count_work(formations);
    SharedChange change = game_change(e, e.games[s]);
    cut_into_pieces(e, change, target_piece(e, formations));
    share(e, change, [&](TouchAt touch, PieceNotes& n) { shared_drop(e, s, touch, n); });
}

void crew_move(Engine& e, u32 s, GameMask out, GameMask in) {
    const u64 formations = move_formations(e);
    e.count_work(formations);
    const GameMask game = e.games[s];
    const GameMask kept = game & ~out;
    SharedChange gains;
    gains.outside.set_outside(e.full_mask & ~(game | in));
    PartLevel level;
    level.extra = e.params.m - e.params.t;
    level.rows_per_part = e.pascal(gains.outside.count, level.extra);
    for (SubsetWalk a(kept, e.params.t - 1); a.valid(); a.next())
        level.parts.push_back(in | a.value());
    gains.levels.push_back(level);
    SharedChange losses = gains;
    for (GameMask& part : losses.levels[0].parts) part = (part & ~in) | out;
    losses.levels[0].first_position = level.parts.size() * level.rows_per_part;
    const u64 target = target_piece(e, formations / 2);
    cut_into_pieces(e, gains, target);
    cut_into_pieces(e, losses, target);

    // Gains first: a fall to 0 of a unique count is the last fall of that game's count in
    // this walk (counts only fall while a game gains), and its candidate is pushed where
    // that fall would have pushed it. No fall comes from a game with no count left.
    const auto notes = share(e, gains, [&](TouchAt touch, PieceNotes& n) {
        if (e.cover[touch.formation] == 0) n.broken += 1;  // the wheel was not complete
        shared_bump<true>(e, s, touch, n);
    });
    if (e.candidate_mode) {
        std::unordered_set<u32> to_zero;
        for (const PieceNotes& n : notes)
            for (const auto& fall : n.falls)
                if (fall.to_zero) to_zero.insert(fall.slot);
        std::vector<std::pair<u32, u32>> pushes;  // position of the last fall, slot
        for (auto n = notes.rbegin(); n != notes.rend() && !to_zero.empty(); ++n)
            for (auto fall = n->falls.rbegin(); fall != n->falls.rend(); ++fall)
                if (to_zero.erase(fall->slot)) pushes.push_back({fall->position, fall->slot});
        std::sort(pushes.begin(), pushes.end());
        for (const auto& [position, slot] : pushes) e.candidates.push_back(slot);
    }
    share(e, losses, [&](TouchAt touch, PieceNotes& n) { shared_drop(e, s, touch, n); });
}

}  // namespace korvex
