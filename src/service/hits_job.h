// One running guarantee report as AppState's `hits` map keeps it, keyed by tab id.
#pragma once

#include <atomic>
#include <memory>

#include "engine/types.h"

namespace korvex {

struct HitsJob {
    // Shared with the running job; closing the tab and hits_cancel set it.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // Shared with the running job; hits_progress reads it.
    std::shared_ptr<std::atomic<u64>> done = std::make_shared<std::atomic<u64>>(0);
    u64 total = 0;  // C(v,m) when the report started, low 64 bits
};

}  // namespace korvex
