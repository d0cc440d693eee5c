#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

#include "engine/cover_count.h"
#include "engine/detail/covered_walk.h"
#include "engine/detail/load_plan.h"
#include "engine/engine.h"
#include "engine/pass_split.h"
#include "engine/recount.h"

namespace korvex {

namespace {

// Each bucket gathers 65,536 consecutive ranks, so that one flush of a bucket falls into
// one stretch of the counters (128 KB of cover, 256 KB of cover_xor).
constexpr u64 kBucketShift = 16;
constexpr u64 kBucketMask = (u64{1} << kBucketShift) - 1;

struct BucketEntry {
    u16 low;  // rank mod 65,536
    u16 pos;  // the game's position within its batch
};

// What every load worker shares; only cover and cover_xor are written, atomically.
struct LoadShared {
    std::span<const GameMask> wheel;
    const ParamsDto& params;
    const PascalTable& pascal;
    GameMask all_numbers;
    u16* cover;
    u32* cover_xor;
    u64 buckets;
    unsigned workers;
    u64 batch;
    u64 flush_at;
    std::atomic<bool> overflow{false};
    // The run's stop flag (null: none). A stop seen during the load ends it: the workers
    // stop filing and the load gives up its games.
    const std::atomic<bool>* stop = nullptr;
    std::atomic<bool> stopped{false};
};

// Formations filed, counters flushed or formations listed between two looks at the stop
// flag: a few milliseconds of work.
constexpr u64 kStopLookEvery = u64{1} << 14;

// Thrown inside a worker that sees a stop, so that it leaves a game's walk or a flush at
// once (a game can cover tens of millions of formations, a flush millions of counters);
// the worker catches it and ends.
struct LoadStopped {};

// A worker's buckets, chained from blocks of one pool. The worker never holds more than
// its flush budget plus one part-filled block per bucket, however unevenly a batch
// spreads over the buckets (consecutive formations of a game crowd into a few of them),
// and a flush hands the blocks back for the next batch.
struct BucketSet {
    static constexpr u32 kBlockEntries = 1024;

    struct Chain {
        std::vector<u32> blocks;  // pool indexes, in the order filed
        BucketEntry* cursor = nullptr;
        BucketEntry* limit = nullptr;
    };

    std::vector<Chain> chains;
    std::vector<std::unique_ptr<BucketEntry[]>> pool;
    std::vector<u32> spare;

    explicit BucketSet(u64 count) : chains(count) {}

    void add(u64 bucket, BucketEntry entry) {
        Chain& c = chains[bucket];
        if (c.cursor == c.limit) {
            const u32 id = take_block();
            c.blocks.push_back(id);
            c.cursor = pool[id].get();
            c.limit = c.cursor + kBlockEntries;
        }
        *c.cursor++ = entry;
    }

    // Every entry of one bucket in the order filed; the bucket is empty afterwards.
    template <class Fn>
    void drain(u64 bucket, Fn&& fn) {
        Chain& c = chains[bucket];
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            const BucketEntry* entry = pool[c.blocks[i]].get();
            const BucketEntry* end = i + 1 == c.blocks.size() ? c.cursor : entry + kBlockEntries;
            for (; entry != end; ++entry) fn(*entry);
            spare.push_back(c.blocks[i]);
        }
        c.blocks.clear();
        c.cursor = c.limit = nullptr;
    }

private:
    u32 take_block() {
        if (!spare.empty()) {
            const u32 id = spare.back();
            spare.pop_back();
            return id;
        }
        pool.push_back(std::make_unique_for_overwrite<BucketEntry[]>(kBlockEntries));
        return static_cast<u32>(pool.size() - 1);
    }
};

struct LoadWorker {
    LoadShared& shared;
    unsigned index;
    BucketSet buckets;
    u64 filed = 0;

    LoadWorker(LoadShared& s, unsigned i) : shared(s), index(i), buckets(s.buckets) {}

    // Counts what the buckets hold for the batch starting at slot base, starting at this
    // worker's own bucket so that the workers begin in different parts of the arrays.
    void flush(u64 base) {
        const u64 b_count = shared.buckets;
        const u64 first_bucket = b_count * index / shared.workers;
        bool overflow = false;
        u64 drained = 0;
        for (u64 q = 0; q < b_count; ++q) {
            const u64 b = (first_bucket + q) % b_count;
            buckets.drain(b, [&](BucketEntry e) {
                if (++drained % kStopLookEvery == 0) look_for_stop();
                const u64 r = (b << kBucketShift) | e.low;
                u16 before =
                    std::atomic_ref<u16>(shared.cover[r]).fetch_add(1, std::memory_order_relaxed);
                overflow |= before == std::numeric_limits<u16>::max();
                std::atomic_ref<u32>(shared.cover_xor[r])
                    .fetch_xor(static_cast<u32>(base + e.pos), std::memory_order_relaxed);
            });
        }
        if (overflow) shared.overflow.store(true, std::memory_order_relaxed);
        filed = 0;
    }

    // Files every formation of one game, flushing part-way when the buckets are full.
    void collect_covered_ranks(GameMask game, u16 pos, u64 base) {
        walk_covered_formations(shared.params, shared.all_numbers, game, [&](FormationMask f) {
            if (++seen % kStopLookEvery == 0) look_for_stop();
            const u64 r = rank_combination(shared.pascal, f);
            buckets.add(r >> kBucketShift, {static_cast<u16>(r & kBucketMask), pos});
            if (++filed == shared.flush_at) flush(base);
        });
    }

    u64 seen = 0;

    // A stop seen by any worker ends them all; the load then gives up its games.
    void look_for_stop() {
        if (shared.stopped.load(std::memory_order_relaxed) ||
            (shared.stop && shared.stop->load(std::memory_order_relaxed))) {
            shared.stopped.store(true, std::memory_order_relaxed);
            throw LoadStopped{};
        }
    }

    void run(u64 first, u64 end) {
        try {
            for (u64 base = first; base < end; base += shared.batch) {
                look_for_stop();
                const u64 batch_end = std::min(end, base + shared.batch);
                for (u64 g = base; g < batch_end; ++g)
                    collect_covered_ranks(shared.wheel[g], static_cast<u16>(g - base), base);
                flush(base);
            }
        } catch (const LoadStopped&) {
            // The counters stay half filled; nobody reads them after a stopped load.
        }
    }
};

void load_worker(LoadShared& shared, unsigned index, u64 first, u64 end) {
    LoadWorker worker(shared, index);
    worker.run(first, end);
}

}  // namespace

LoadPlan plan_load(const ParamsDto& params, unsigned workers) {
    LoadPlan plan;
    plan.workers = std::max(workers, 1u);
    // At most the C(v, m) formations of an engine, so it fits; held in 64 bits all the same.
    const u128 cov = formations_per_game(params);
    plan.covered_per_game = std::max<u64>(cov > kU64Max ? kU64Max : static_cast<u64>(cov), 1);
    const u64 per_worker = kLoadEntryBudget / plan.workers;
    plan.batch = plan.covered_per_game > per_worker
                     ? 1
                     : std::min(per_worker / plan.covered_per_game, kLoadMaxBatch);
    plan.flush_at = std::max<u64>(per_worker, 1);
    return plan;
}

void load_with_plan(Engine& engine, std::span<const GameMask> wheel, const LoadPlan& plan) {
    if (engine.count != 0 || !engine.games.empty()) internal_error("load so em motor vazio");
    const ParamsDto& p = engine.params;
    require_wheel_games(p, wheel);
    if (wheel.size() > std::numeric_limits<u32>::max()) internal_error("load: jogos demais");
    if (plan.batch == 0 || plan.batch > kLoadMaxBatch || plan.flush_at == 0)
        internal_error("load: plano invalido");

    const u64 formations = p.v >= p.m ? engine.pascal(p.v, p.m) : 0;
    if (engine.cover.size() != formations || engine.cover_xor.size() != formations ||
        engine.uncovered_pos.size() != formations)
        internal_error("load: contadores fora do tamanho");
    const u64 n = wheel.size();

    LoadShared shared{wheel,
                      p,
                      engine.pascal,
                      engine.full_mask,
                      engine.cover.data(),
                      engine.cover_xor.data(),
                      (formations >> kBucketShift) + 1,
                      plan.workers,
                      plan.batch,
                      plan.flush_at};
    if (engine.watch.run) shared.stop = &engine.watch.run->stop_requested;
    run_pieces(n, plan.workers,
               [&](unsigned index, u64 first, u64 end) { load_worker(shared, index, first, end); });
    // A wrapped 16-bit counter would read as uncovered; the callers keep wheels below
    // that limit, so reaching it means one of them did not.
    if (shared.overflow.load()) internal_error("load: mais de 65.535 jogos cobrem uma formacao");
    // Stopped: the engine keeps no game, and its half-filled lists are never read.
    auto give_up = [&] {
        engine.mark_cut(formations);
        throw StageCut{};
    };
    if (shared.stopped.load()) give_up();

    // Ascending order, so the uncovered list comes out sorted whatever the workers did. The
    // games join the engine only once the lists are whole.
    std::vector<u32> unique(n, 0);
    engine.uncovered_list.clear();
    for (u64 f = 0; f < formations; ++f) {
        if (f % kStopLookEvery == 0 && shared.stop && shared.stop->load(std::memory_order_relaxed))
            give_up();
        const u16 c = engine.cover[f];
        if (c == 0) {
            engine.uncovered_pos[f] = static_cast<u32>(engine.uncovered_list.size());
            engine.uncovered_list.push_back(static_cast<u32>(f));
            continue;
        }
        engine.uncovered_pos[f] = kNotListed;
        if (c == 1) {
            const u32 sole = engine.cover_xor[f];
            if (sole >= n) internal_error("load: cobridor unico fora da roda");
            ++unique[sole];
        }
    }
    engine.games.assign(wheel.begin(), wheel.end());
    engine.active.assign(n, 1);
    engine.unique = std::move(unique);
    engine.free_slots.clear();
    engine.count = n;
    engine.max_total = std::max(engine.max_total, n);
    engine.candidates.clear();

    if (engine.uncovered_list.empty() && n < engine.best) {
        engine.best = n;
        engine.best_wheel = engine.snapshot_sorted();
    }
    // The run clock keeps counting from the engine's creation: the player's time limit is
    // the run's whole time, the load's included, as the tab's clock shows it.
}

void Engine::load(std::span<const GameMask> wheel) {
    load_with_plan(*this, wheel, plan_load(params, pass_worker_count(pass_workers)));
}

}  // namespace korvex
