/*
 * Decides which download progress figures reach the page, using a gate that remembers the last
 * figure sent. progress_due throttles by elapsed time and by whole percent, and final_progress_due
 * lets the closing figure through unless it was the last one sent.
 */
#include "update/progress_gate.h"

namespace korvex::update {
namespace {

u64 whole_percent(u64 done, u64 total) {
    if (done >= total) return 100;
    // Widening to 128 bits keeps done * 100 from overflowing; 50 of 200 gives 25.
    return static_cast<u64>(static_cast<unsigned __int128>(done) * 100 / total);
}

}  // namespace

bool progress_due(ProgressGate& gate, u64 done, std::optional<u64> total,
                  std::chrono::steady_clock::time_point now) {
    const u64 percent = total && *total > 0 ? whole_percent(done, *total) : 0;
    if (gate.last_sent) {
        if (now - *gate.last_sent < gate.interval) return false;
        if (total && *total > 0 && percent <= gate.sent_percent) return false;
    }
    gate.last_sent = now;
    gate.sent_done = done;
    gate.sent_percent = percent;
    return true;
}

bool final_progress_due(ProgressGate& gate, u64 done) {
    if (gate.last_sent && gate.sent_done == done) return false;
    gate.sent_done = done;
    gate.last_sent.emplace();
    return true;
}

}  // namespace korvex::update
