// How Engine::load cuts its work: exposed so that tests can drive the load with small
// batches and flushes that a real wheel would only reach with huge parameters.
#pragma once

#include <span>

#include "engine/engine.h"

namespace korvex {

// Bucket entries that all workers together may hold at once.
inline constexpr u64 kLoadEntryBudget = 32'000'000;
// Games per batch at most: a position within a batch is a 16-bit value.
inline constexpr u64 kLoadMaxBatch = 65'536;

struct LoadPlan {
    unsigned workers = 1;
    u64 covered_per_game = 1;  // cov, raised to 1 when the parameters give 0
    u64 batch = 1;             // games per batch
    // Filed entries after which a worker flushes even in the middle of a batch, so that a
    // game covering very many formations never holds more than this in its buckets.
    u64 flush_at = kLoadEntryBudget;
};

LoadPlan plan_load(const ParamsDto& params, unsigned workers);

// Engine::load with a given plan.
void load_with_plan(Engine& engine, std::span<const GameMask> wheel, const LoadPlan& plan);

}  // namespace korvex
