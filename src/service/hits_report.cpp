#include "service/hits_report.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <vector>

#include "engine/cover_count.h"
#include "engine/pass_split.h"
#include "engine/primitives.h"
#include "engine/recount.h"
#include "engine/subset_walk.h"
#include "engine/wide_math.h"

namespace korvex {

namespace {

// One byte per formation: a bigger table would cost more memory than the walk saves.
constexpr u128 kMaxTableBytes = 64'000'000;
// Work of the marking pass, in game-formation pairs, beyond which the walk is cheaper.
constexpr u128 kMaxMarkedPairs = 600'000'000;
// Progress and cancel are looked at once per stride.
constexpr u64 kMarkStride = 256;
constexpr u64 kScanStride = 4096;

u32 top_level(const ParamsDto& params) {
    return std::min(params.k, params.m);
}

// What the workers of one report share. The wheel and the Pascal table are read-only.
struct HitsWork {
    std::span<const GameMask> wheel;
    ParamsDto params;
    HitsMarking marking;
    u64 formations = 0;
    PascalTable pascal;
    std::atomic<bool>* cancel = nullptr;
    std::atomic<u64>* done = nullptr;
    std::atomic<u64> games_marked{0};
    std::atomic<u64> formations_scanned{0};
    // table[r] = best hit + 1 of formation r when it lies in a marked level, else 0.
    std::vector<u8> table;
};

// Marking moves the progress from 0 to C/2 with the games, the scan from C/2 to C with the
// formations.
void store_progress(HitsWork& work) {
    const u128 marked = work.games_marked.load(std::memory_order_relaxed);
    const u128 scanned = work.formations_scanned.load(std::memory_order_relaxed);
    const u128 games = std::max<u64>(work.wheel.size(), 1);
    const u128 value = (scanned + marked * work.formations / games) / 2;
    work.done->store(static_cast<u64>(value), std::memory_order_relaxed);
}

// Raises table[r] to `value`; concurrent writers leave the largest value.
void raise_best(u8* table, u64 r, u8 value) {
    std::atomic_ref<u8> slot(table[r]);
    u8 current = slot.load(std::memory_order_relaxed);
    while (current < value &&
           !slot.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

// The formations that meet a game in exactly the numbers `in`: `in` joined with every
// (m - j)-subset of the numbers outside the game.
void hits_mark_game(HitsWork& work, GameMask in, GameMask outside, u32 rest, u8 value) {
    u8* table = work.table.data();
    for (SubsetWalk out(outside, rest); out.valid(); out.next())
        raise_best(table, rank_combination(work.pascal, in | out.value()), value);
}

void hits_mark_games(HitsWork& work, u64 first, u64 end) {
    const ParamsDto& p = work.params;
    const GameMask all_numbers = full_mask(p.v);
    for (u64 g = first; g < end; ++g) {
        if (work.cancel->load(std::memory_order_relaxed)) return;
        const GameMask game = work.wheel[g];
        const GameMask outside = all_numbers & ~game;
        const u32 in_size = static_cast<u32>(std::popcount(game));
        const u32 out_size = static_cast<u32>(std::popcount(outside));
        for (u32 j = top_level(p) + 1; j-- > work.marking.lowest;) {
            if (in_size < j || out_size < p.m - j) continue;
            const u8 value = static_cast<u8>(j + 1);
            for (SubsetWalk in(game, j); in.valid(); in.next())
                hits_mark_game(work, in.value(), outside, p.m - j, value);
        }
        if (work.games_marked.fetch_add(1, std::memory_order_relaxed) % kMarkStride == 0)
            store_progress(work);
    }
}

// The largest hit of the formation over the games, ending the walk once it reaches
// `enough`. Games are taken eight at a time: the result is the same, since no game can
// hit the formation in more than the best hit.
u32 best_hit(FormationMask formation, std::span<const GameMask> wheel, u32 enough) {
    u32 best = 0;
    if (best >= enough) return best;
    const GameMask* g = wheel.data();
    const std::size_t n = wheel.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        u32 block = 0;
        for (std::size_t b = 0; b < 8; ++b)
            block = std::max(block, static_cast<u32>(std::popcount(formation & g[i + b])));
        if (block > best) {
            best = block;
            if (best >= enough) return best;
        }
    }
    for (; i < n; ++i) best = std::max(best, static_cast<u32>(std::popcount(formation & g[i])));
    return best;
}

// Counts the best hits of the formations [first, end) into `histogram`; leaves it
// untouched when cancelled.
void hits_scan_formations(HitsWork& work, u64 first, u64 end, std::vector<u64>& histogram) {
    const ParamsDto& p = work.params;
    const u32 top = top_level(p);
    const bool marked = work.marking.runs;
    // An unmarked formation's best hit lies below the lowest marked level.
    const u32 enough = marked ? (work.marking.lowest > 0 ? work.marking.lowest - 1 : 0) : top;
    const u8* table = work.table.data();
    std::vector<u64> counts(top + 1, 0);
    FormationMask formation = unrank_combination(work.pascal, first, p.m);
    for (u64 i = first; i < end; ++i) {
        u32 best;
        if (marked && table[i] != 0) {
            best = table[i] - 1u;
        } else {
            best = best_hit(formation, work.wheel, enough);
        }
        ++counts[best];
        if ((i + 1 - first) % kScanStride == 0) {
            work.formations_scanned.fetch_add(kScanStride, std::memory_order_relaxed);
            if (marked) {
                store_progress(work);
            } else {
                work.done->store(work.formations_scanned.load(std::memory_order_relaxed),
                                 std::memory_order_relaxed);
            }
            if (work.cancel->load(std::memory_order_relaxed)) return;
        }
        // The last formation of 64 numbers has no successor in 64 bits; it is never needed.
        if (i + 1 < end) formation = next_combination(formation);
    }
    histogram = std::move(counts);
}

void require_report_input(std::span<const GameMask> wheel, const ParamsDto& p) {
    if (p.v > 64 || p.m > p.v || p.k > p.v) internal_error("hits com parâmetros inválidos");
    if (binomial_u128(p.v, p.m) > kU64Max) internal_error("hits com formações demais");
    const GameMask all_numbers = full_mask(p.v);
    for (GameMask game : wheel) {
        // A number beyond v would reach ranks beyond the table, more than k numbers
        // a hit beyond the histogram.
        if ((game & ~all_numbers) != 0 || static_cast<u32>(std::popcount(game)) > p.k)
            internal_error("hits com jogo fora dos parâmetros");
    }
}

}  // namespace

nlohmann::ordered_json hits_result_json(const HitsResult& result) {
    nlohmann::ordered_json out;
    out["dist"] = result.dist;
    out["formations"] = result.formations;
    out["games"] = result.games;
    out["guarantee_ok"] = result.guarantee_ok;
    out["message"] = result.message;
    return out;
}

std::string hits_message(const ParamsDto& params, bool guarantee_ok) {
    if (!guarantee_ok) return "Garantia NÃO atendida";
    return "Garantia de " + std::to_string(params.t) + " se sair " + std::to_string(params.m) +
           ": OK";
}

HitsMarking choose_marked_levels(const ParamsDto& params, u64 games) {
    if (binomial_u128(params.v, params.m) > kMaxTableBytes) return {};
    HitsMarking marking;
    u128 pairs = 0;
    for (u32 j = top_level(params) + 1; j-- > params.t;) {
        const u128 per_game = sets_meeting_in(params.v, params.k, params.m, j);
        pairs = saturating_add(pairs, saturating_mul(games, per_game));
        if (pairs > kMaxMarkedPairs) break;
        marking = {true, j};
    }
    return marking;
}

std::optional<HitsResult> hits_job(std::span<const GameMask> wheel, const ParamsDto& params,
                                   std::atomic<bool>& cancel, std::atomic<u64>& done,
                                   unsigned workers) {
    return hits_job_marking(wheel, params, choose_marked_levels(params, wheel.size()), cancel, done,
                            workers);
}

std::optional<HitsResult> hits_job_marking(std::span<const GameMask> wheel, const ParamsDto& params,
                                           const HitsMarking& marking, std::atomic<bool>& cancel,
                                           std::atomic<u64>& done, unsigned workers) {
    require_report_input(wheel, params);
    if (marking.runs &&
        (marking.lowest > top_level(params) || binomial_u128(params.v, params.m) > kMaxTableBytes))
        internal_error("hits com níveis marcados inválidos");

    HitsWork work;
    work.wheel = wheel;
    work.params = params;
    work.marking = marking;
    work.formations = static_cast<u64>(binomial_u128(params.v, params.m));
    work.cancel = &cancel;
    work.done = &done;
    const unsigned w = pass_worker_count(workers);

    if (marking.runs) {
        work.table.assign(work.formations, 0);
        run_pieces(wheel.size(), w,
                   [&](unsigned, u64 first, u64 end) { hits_mark_games(work, first, end); });
        if (cancel.load()) return std::nullopt;
    }

    std::vector<std::vector<u64>> histograms(w);
    run_pieces(work.formations, w, [&](unsigned index, u64 first, u64 end) {
        hits_scan_formations(work, first, end, histograms[index]);
    });
    if (cancel.load()) return std::nullopt;

    HitsResult result;
    result.dist.assign(top_level(params) + 1, 0);
    for (const std::vector<u64>& histogram : histograms)
        for (std::size_t h = 0; h < histogram.size(); ++h) result.dist[h] += histogram[h];
    done.store(work.formations);
    result.formations = work.formations;
    result.games = wheel.size();
    result.guarantee_ok = true;
    for (u32 h = 0; h < params.t && h < result.dist.size(); ++h)
        if (result.dist[h] != 0) result.guarantee_ok = false;
    result.message = hits_message(params, result.guarantee_ok);
    return result;
}

}  // namespace korvex
