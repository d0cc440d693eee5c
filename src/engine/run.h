// One whole engine run, from a request to the final status.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/run_status.h"
#include "engine/update_crew.h"

namespace korvex {

inline constexpr u32 kNoLimitNanos = 0xFFFFFFFF;

struct RunTuning {
    u64 seed = 0;
    u64 reduce_factor = 40;
    u64 budget = 20'000'000;
    double t0 = 1.0;
    double cooling = 0.9999995;
    u64 limit_secs = 0;
    u32 limit_nanos = kNoLimitNanos;

    bool has_limit() const { return limit_nanos != kNoLimitNanos; }
};

struct RunRequest {
    std::optional<std::vector<GameMask>> wheel;
    RunTuning tuning;
    std::shared_ptr<SharedRun> shared;
    ParamsDto params;
    bool rule_on_wheel = false;
    bool anneal = false;
    // Pass workers of the load and the validation, and the update crew's size; 0 means
    // the processor count.
    unsigned pass_workers = 0;
    // The smallest change shared with the update crew; tests lower it to share small ones.
    u64 crew_from = kCrewFrom;
    // How long a slow stage goes without a publish; tests that compare every publish with a
    // reference's raise it.
    Duration publish_every = kPublishEvery;
};

// With a time limit and the standard budget of 20,000,000: 500,000 attempts per second of
// limit, between 2,000,000 and 20,000,000, and the cooling that takes a round from t0 down
// by e^-10. Any other tuning stays as it is.
void fit_budget_to_limit(RunTuning& tuning);

void run_engine(RunRequest request);

}  // namespace korvex
