// Parameter check, preview figures, lower bounds and the guarantee sentence.
#pragma once

#include <optional>
#include <string>

#include "engine/types.h"

namespace korvex {

inline constexpr u64 kMaxFormations = 120'000'000;

// The first failing message, or nothing when the parameters are valid.
std::optional<std::string> check_params(const ParamsDto& params);

struct Preview {
    bool valid = false;
    std::optional<std::string> error;
    u128 formations = 0;
    u128 full_wheel = 0;
    u128 lower_bound = 0;
    bool lower_bound_is_schonheim = false;
    u128 memory_bytes = 0;
    std::string sentence;
};

Preview build_preview(const ParamsDto& params);
// What a run's counters take: 14 bytes per formation, saturating.
u128 run_memory_bytes(const ParamsDto& params);
u128 schonheim_bound(u32 v, u32 k, u32 t);
std::string guarantee_sentence(const ParamsDto& params);

}  // namespace korvex
