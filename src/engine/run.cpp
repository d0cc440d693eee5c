// One whole engine run: the choice of path, the rule construction, the reduction, the
// annealing with its restart, and the final validation.
#include "engine/run.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "engine/detail/formation_walk.h"
#include "engine/engine.h"

namespace korvex {
namespace {

constexpr u64 kConstructStride = 4096;
// A construction game can cover tens of millions of formations, and 2^20 of their updates
// take up to some 60 ms on a busy machine: the construction looks at a stop every 2^17.
constexpr u64 kConstructLookStride = u64{1} << 17;
constexpr u64 kStandardBudget = 20'000'000;
constexpr u64 kRestartSeedMask = 0xA5A55A5A;

// Hands the final status to the run's trace, when one is set, under the status mutex
// (publish_status hands over every publish of the stages itself).
void trace_final(SharedRun& run) {
    if (!run.on_publish) return;
    std::lock_guard lock(run.mutex);
    run.on_publish(run.status);
}

bool stopped(const SharedRun& run) {
    return run.stop_requested.load(std::memory_order_relaxed);
}

std::unique_ptr<Engine> new_engine(const RunRequest& request, u64 seed) {
    auto engine = std::make_unique<Engine>(request.params, seed, &request.shared->stop_requested);
    engine->pass_workers = request.pass_workers;
    engine->crew_from = request.crew_from;
    engine->publish_every = request.publish_every;
    return engine;
}

// Walks every formation in colex order and gives each one still uncovered a game holding
// t of its numbers. False when a stop cut the walk short.
bool construct(Engine& e, SharedRun& run) {
    const u32 v = e.params.v;
    const u32 k = e.params.k;
    const u32 t = e.params.t;
    const u32 m = e.params.m;
    const u64 cmt = e.pascal(m, t);
    const u64 crest = e.pascal(v - t, k - t);
    u64 s1 = 0;
    u64 s2 = 0;

    e.watch = {&run, nullptr};  // the limit does not end the construction, a stop does
    // The later stages get the looks they would have had with the usual stride: the
    // construction counts its work one formation at a time, so the usual looks would have
    // fallen exactly on the usual grid from the engine's first look on.
    const u64 first_look = e.next_look;
    e.look_stride = kConstructLookStride;
    e.next_look = std::min(e.next_look, e.work + kConstructLookStride);
    struct UsualLooks {
        Engine& e;
        u64 first_look;
        ~UsualLooks() {
            e.look_stride = kWorkStride;
            e.next_look =
                e.work < first_look
                    ? first_look
                    : first_look + ((e.work - first_look) / kWorkStride + 1) * kWorkStride;
        }
    } usual_looks{e, first_look};
    // A stopped walk goes straight to the validation, which reads only the uncovered count.
    e.unlist_uncovered();
    u64 i = 0;
    auto visit = [&](FormationMask formation) {
        if (e.cover[i] == 0) {
            s1 += e.rng.below(3);
            const GameMask part =
                deposit_bits(unrank_combination(e.pascal, s1 % cmt, t), formation);
            GameMask game = part;
            if (k > t)
                game |= deposit_bits(unrank_combination(e.pascal, s2 % crest, k - t),
                                     e.full_mask & ~part);
            const u64 d = e.rng.below(3);
            e.add_game(game);
            s2 += d;
        }
        ++i;
        ++e.iterations;
        if (e.iterations % kConstructStride == 0) {
            e.publish_status(run, Phase::Construindo, 0.0, 0, i);
            if (stopped(run)) return false;
        }
        return true;
    };
    try {
        if (!walk_formations(v, m, visit)) return false;
    } catch (const StageCut&) {
        e.publish_status(run, Phase::Construindo, 0.0, 0, i);
        return false;
    }

    e.relist_uncovered();
    if (e.uncovered_list.empty() && e.count < e.best) {
        e.best = e.count;
        e.best_wheel = e.snapshot_sorted();
    }
    e.publish_status(run, Phase::Construindo, 0.0, 0, i);
    return true;
}

// The restart engine: the run's clock, best wheel and counters, and best - 1 random games.
// The first engine is released before the second is built, so the two engines'
// per-formation arrays are never held at once. The games count as the annealing's work: a
// stop or the limit seen while they are added sets `cut`, and the run ends there.
std::unique_ptr<Engine> restart(std::unique_ptr<Engine> first, const RunRequest& request,
                                bool& cut) {
    const Clock::time_point start = first->start;
    std::vector<GameMask> best_wheel = std::move(first->best_wheel);
    const u64 best = first->best;
    const u64 moves = first->moves;
    const u64 moved = first->moved;
    const u64 deleted = first->deleted;
    const u64 max_total = first->max_total;
    first.reset();

    auto second = new_engine(request, request.tuning.seed ^ kRestartSeedMask);
    second->start = start;
    second->best_wheel = std::move(best_wheel);
    second->best = best;
    second->moves = moves;
    second->moved = moved;
    second->deleted = deleted;
    second->max_total = max_total;
    second->watch = {request.shared.get(), &request.tuning};
    if (second->cut_mid_change) {  // stopped while its lists were filled
        cut = true;
        return second;
    }
    try {
        for (u64 n = 1; n < best; ++n)
            second->add_game(random_game(second->rng, request.params.v, request.params.k));
    } catch (const StageCut&) {
        cut = true;
    }
    second->max_total = max_total;
    return second;
}

void finish_run(Engine& e, SharedRun& run, bool ended_by_itself) {
    const Phase final_phase =
        ended_by_itself || !stopped(run) ? Phase::Concluido : Phase::Interrompido;
    e.finish(run, final_phase);
    trace_final(run);
}

}  // namespace

void fit_budget_to_limit(RunTuning& tuning) {
    if (!tuning.has_limit() || tuning.budget != kStandardBudget) return;
    double x = (static_cast<double>(tuning.limit_nanos) / 1'000'000'000.0 +
                static_cast<double>(tuning.limit_secs)) *
               500'000.0;
    x = std::max(2'000'000.0, x);
    x = std::min(20'000'000.0, x);
    tuning.budget = static_cast<u64>(x);
    tuning.cooling = std::exp(-10.0 / static_cast<double>(tuning.budget));
}

void run_engine(RunRequest request) {
    fit_budget_to_limit(request.tuning);
    const RunTuning& tuning = request.tuning;
    SharedRun& run = *request.shared;
    // An empty given wheel is no wheel: the run builds one instead.
    const bool given = request.wheel.has_value() && !request.wheel->empty();

    auto engine = new_engine(request, tuning.seed);
    bool ended_by_itself = false;
    if (engine->cut_mid_change) {
        // Stopped before the engine was ready: no stage ran, there is no result, and the
        // tab keeps the wheel it has.
        engine->finish(run, Phase::Interrompido);
        trace_final(run);
        return;
    }

    // A stop during the load of a given wheel ends the run without a result, so the tab
    // keeps the wheel it has.
    auto load_given = [&] {
        engine->watch = {&run, nullptr};
        try {
            engine->load(*request.wheel);
        } catch (const StageCut&) {
            return false;
        }
        request.wheel.reset();  // the engine holds the games now
        return true;
    };
    auto end_stopped_load = [&] {
        engine->finish(run, Phase::Interrompido);
        trace_final(run);
    };

    if (given && request.rule_on_wheel) {
        if (!load_given()) return end_stopped_load();
        ended_by_itself = engine->reduce(run, tuning);
        if (request.anneal && ended_by_itself) ended_by_itself = engine->anneal(run, tuning);
    } else if (given) {
        if (!load_given()) return end_stopped_load();
        if (!request.anneal) {
            engine->finish(run, Phase::Concluido);
            trace_final(run);
            return;
        }
        ended_by_itself = engine->anneal(run, tuning);
    } else {
        if (!construct(*engine, run)) {
            engine->finish(run, Phase::Interrompido);
            trace_final(run);
            return;
        }
        ended_by_itself = engine->reduce(run, tuning);
        if (request.anneal && ended_by_itself) {
            bool cut = false;
            if (engine->best >= 3) engine = restart(std::move(engine), request, cut);
            ended_by_itself = !cut && engine->anneal(run, tuning);
        }
    }
    finish_run(*engine, run, ended_by_itself);
}

}  // namespace korvex
