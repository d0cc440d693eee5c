// The guarantee report's computation: for every formation the best hit of any game of a
// wheel, counted per hit, over scoped pass workers.
#pragma once

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/types.h"

namespace korvex {

// The answer of `hits`.
struct HitsResult {
    std::vector<u64> dist;  // min(k,m)+1 entries: formations whose best hit is h
    u64 formations = 0;     // C(v,m), the sum of dist
    u64 games = 0;
    bool guarantee_ok = false;  // no formation with a best hit below t
    std::string message;
    friend bool operator==(const HitsResult&, const HitsResult&) = default;
};

// JSON keys dist, formations, games, guarantee_ok, message, in this order.
nlohmann::ordered_json hits_result_json(const HitsResult& result);

// "Garantia de {t} se sair {m}: OK" or "Garantia NÃO atendida".
std::string hits_message(const ParamsDto& params, bool guarantee_ok);

// The levels whose formations the marking pass writes into the best-hit table before the
// scan: min(k,m) down to `lowest`. Without marking the scan walks the games for every
// formation.
struct HitsMarking {
    bool runs = false;
    u32 lowest = 0;
};

// Marks the top levels while the table fits in 64,000,000 bytes and the game-formation
// pairs of the marked levels stay within 600,000,000.
HitsMarking choose_marked_levels(const ParamsDto& params, u64 games);

// The whole report on a copy of a wheel: nothing when `cancel` is set as a pass ends.
// `done` moves towards C(v,m) and reaches it when the report completes. `workers`
// overrides the pass-worker count (0: the processor count).
std::optional<HitsResult> hits_job(std::span<const GameMask> wheel, const ParamsDto& params,
                                   std::atomic<bool>& cancel, std::atomic<u64>& done,
                                   unsigned workers = 0);

// hits_job with the marked levels given instead of chosen; the counts do not depend on them.
std::optional<HitsResult> hits_job_marking(std::span<const GameMask> wheel, const ParamsDto& params,
                                           const HitsMarking& marking, std::atomic<bool>& cancel,
                                           std::atomic<u64>& done, unsigned workers = 0);

}  // namespace korvex
