// The pace of the download's progress figures: whatever the pieces, at most one figure per
// interval and per whole percent, the first and the final one always.
#include <gtest/gtest.h>

#include <vector>

#include "update/progress_gate.h"

namespace korvex::update {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Piece {
    std::chrono::milliseconds at;  // since the transfer started
    u64 done;
};

// The figures a transfer of these pieces sends, the final one included.
std::vector<u64> sent(const std::vector<Piece>& pieces, std::optional<u64> total) {
    const Clock::time_point start{};
    ProgressGate gate;
    std::vector<u64> out;
    for (const Piece& p : pieces)
        if (progress_due(gate, p.done, total, start + p.at)) out.push_back(p.done);
    if (!pieces.empty() && final_progress_due(gate, pieces.back().done))
        out.push_back(pieces.back().done);
    return out;
}

TEST(ProgressGate, PacesTheFiguresByTimeAndWholePercent) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::optional<u64> total;
        std::vector<u64> expected;
    };
    const Case cases[] = {
        {"one piece is sent once", {{0ms, 1000}}, 1000, {1000}},
        {"pieces within the interval wait for it",
         {{0ms, 10}, {50ms, 200}, {99ms, 300}, {100ms, 400}, {150ms, 500}, {210ms, 600}},
         1000,
         {10, 400, 600}},
        {"a whole percent must grow too, however long it took",
         {{0ms, 1}, {500ms, 5}, {1000ms, 9}, {1500ms, 10}, {1600ms, 19}, {1700ms, 20}},
         1000,
         {1, 10, 20}},
        {"the final figure is sent even within the interval",
         {{0ms, 100}, {10ms, 999}, {20ms, 1000}},
         1000,
         {100, 1000}},
        {"no declared length: the interval alone",
         {{0ms, 1}, {40ms, 2}, {100ms, 3}, {150ms, 4}, {199ms, 5}, {200ms, 6}, {201ms, 7}},
         std::nullopt,
         {1, 3, 6, 7}},
        {"a declared length of 0: the interval alone", {{0ms, 1}, {100ms, 2}}, 0, {1, 2}},
        {"more than declared counts as 100 percent",
         {{0ms, 10}, {100ms, 2000}, {300ms, 3000}},
         1000,
         {10, 2000, 3000}},
        {"a declared length beyond any download",
         {{0ms, 1}, {100ms, u64{1} << 40}},
         ~u64{0},
         {1, u64{1} << 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sent(c.pieces, c.total), c.expected);
    }
}

TEST(ProgressGate, AByteAtATimeSendsAFigurePerPercentAtMost) {
    // 1 MiB in one-byte pieces, one every microsecond: about a second of transfer.
    const u64 total = u64{1} << 20;
    const Clock::time_point start{};
    ProgressGate gate;
    u64 figures = 0;
    for (u64 done = 1; done <= total; ++done)
        if (progress_due(gate, done, total, start + std::chrono::microseconds(done))) ++figures;
    if (final_progress_due(gate, total)) ++figures;
    EXPECT_LE(figures, 12u);  // the first, one per 100 ms, the final one
    EXPECT_GE(figures, 2u);
}

}  // namespace
}  // namespace korvex::update
