#include "engine/recount.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "engine/cover_count.h"
#include "engine/detail/covered_walk.h"
#include "engine/detail/lookahead_ring.h"
#include "engine/pass_split.h"
#include "engine/primitives.h"

namespace korvex {

namespace {

// Progress and cancel are looked at once per stride; each stride claims its units first.
constexpr u64 kScanStride = 4096;
constexpr u64 kMarkStride = 64;

// The marking visits n * cov game-formation pairs; the scan tests up to n games for each
// of the C formations but stops at the first covering one, so it pays off only when
// games are plentiful against formations.
bool scan_is_cheaper(u128 formations, u128 cov, u128 n) {
    const u128 pairs = n * cov;
    return pairs > 16 * formations && 8 * pairs * cov > formations * formations;
}

void scan_worker(const PascalTable& pascal, const ParamsDto& params, std::atomic<bool>& found,
                 MatrixCheckProgress& progress, std::span<const GameMask> games, u64 first,
                 u64 end) {
    FormationMask f = unrank_combination(pascal, first, params.m);
    const int t = static_cast<int>(params.t);
    for (u64 i = first; i < end; ++i) {
        if ((i - first) % kScanStride == 0) {
            if (found.load(std::memory_order_relaxed) ||
                progress.cancel.load(std::memory_order_relaxed))
                return;
            progress.done.fetch_add(std::min(end - i, kScanStride), std::memory_order_relaxed);
        }
        bool covered = false;
        for (GameMask g : games) {
            if (std::popcount(g & f) >= t) {
                covered = true;
                break;
            }
        }
        if (!covered) {
            found.store(true, std::memory_order_relaxed);
            return;
        }
        // The last formation of 64 numbers has no successor in 64 bits; it is never needed.
        if (i + 1 < end) f = next_combination(f);
    }
}

void mark_worker(std::span<const GameMask> slice, const ParamsDto& params, u64* bitmap,
                 const PascalTable& pascal, MatrixCheckProgress& progress, GameMask all_numbers) {
    auto mark = [bitmap](u64 r) {
        std::atomic_ref<u64> word(bitmap[r >> 6]);
        const u64 bit = u64{1} << (r & 63);
        // Most formations are met again by later games: only a clear bit costs a locked
        // operation.
        if ((word.load(std::memory_order_relaxed) & bit) == 0)
            word.fetch_or(bit, std::memory_order_relaxed);
    };
    // The bitmap is far larger than the caches on the large sets, and a game's formations
    // lie all over it: each word is fetched some formations before it is tested.
    LookaheadRing<u64, decltype(mark)> ring{mark};
    auto ahead = [&ring, bitmap](u64 r) {
        __builtin_prefetch(&bitmap[r >> 6]);
        ring.push(r);
    };
    const u64 length = slice.size();
    for (u64 b = 0; b < length; ++b) {
        if (b % kMarkStride == 0) {
            if (progress.cancel.load(std::memory_order_relaxed)) break;
            progress.done.fetch_add(std::min(length - b, kMarkStride), std::memory_order_relaxed);
        }
        walk_covered_ranks(params, pascal, all_numbers, slice[b], ahead);
    }
    ring.drain();
}

RecountResult scan_pass(const PascalTable& pascal, const ParamsDto& params,
                        std::span<const GameMask> games, MatrixCheckProgress& progress,
                        unsigned workers) {
    const u64 formations = params.v >= params.m ? pascal(params.v, params.m) : 0;
    progress.done.store(0);
    progress.total.store(formations);
    std::atomic<bool> found{false};
    run_pieces(formations, workers, [&](unsigned, u64 first, u64 end) {
        scan_worker(pascal, params, found, progress, games, first, end);
    });
    if (progress.cancel.load()) return {RecountCode::Cancelled, 0};
    if (found.load()) return {RecountCode::NotCovered, 0};
    return {RecountCode::Covered, 0};
}

RecountResult mark_pass(const PascalTable& pascal, const ParamsDto& params,
                        std::span<const GameMask> games, MatrixCheckProgress& progress,
                        unsigned workers) {
    const u64 formations = params.v >= params.m ? pascal(params.v, params.m) : 0;
    std::vector<u64> bitmap(formations / 64 + (formations % 64 != 0), 0);
    progress.done.store(0);
    progress.total.store(games.size());
    const GameMask all_numbers = full_mask(params.v);
    run_pieces(games.size(), workers, [&](unsigned, u64 first, u64 end) {
        mark_worker(games.subspan(first, end - first), params, bitmap.data(), pascal, progress,
                    all_numbers);
    });
    if (progress.cancel.load()) return {RecountCode::Cancelled, 0};
    u64 marked = 0;
    for (u64 word : bitmap) marked += static_cast<u64>(std::popcount(word));
    const u64 uncovered = formations - marked;
    if (uncovered == 0) return {RecountCode::Covered, 0};
    return {RecountCode::Uncovered, uncovered};
}

}  // namespace

RecountResult recount_coverage(const ParamsDto& params, std::span<const GameMask> games,
                               MatrixCheckProgress& progress, unsigned workers) {
    require_wheel_games(params, games);
    const PascalTable pascal;
    const unsigned w = pass_worker_count(workers);
    if (scan_is_cheaper(binomial_u128(params.v, params.m), formations_per_game(params),
                        games.size()))
        return scan_pass(pascal, params, games, progress, w);
    return mark_pass(pascal, params, games, progress, w);
}

}  // namespace korvex
