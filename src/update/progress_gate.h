// Which of a download's progress figures reach the page. The network decides how many pieces
// a package arrives in (a server can send one byte at a time); each figure sent costs the
// window a script run, so the page hears of the progress at a pace of its own.
#pragma once

#include <chrono>
#include <optional>

#include "engine/types.h"

namespace korvex::update {

struct ProgressGate {
    std::chrono::milliseconds interval{100};
    std::optional<std::chrono::steady_clock::time_point> last_sent{};
    u64 sent_done = 0;
    u64 sent_percent = 0;
};

// Whether the figure `done` of `total` (none when the server declared no length) is sent at
// `now`; marks it sent when it is. The first figure is sent; after it, one when at least the
// interval has passed and, with a declared length, the whole percent has grown as well.
bool progress_due(ProgressGate& gate, u64 done, std::optional<u64> total,
                  std::chrono::steady_clock::time_point now);

// Whether the transfer's final figure, `done` bytes in all, must still be sent: always,
// unless it was the last one sent. Marks it sent.
bool final_progress_due(ProgressGate& gate, u64 done);

}  // namespace korvex::update
