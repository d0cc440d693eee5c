/*
 * Checks three status helpers: the text shown for each phase code from 0 to 6, a duration that
 * clamps to zero when the later reading is earlier, and the decimal text of 128-bit values.
 */
#include "engine/run_status.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(Phase, TextsOfEveryCode) {
    const char* texts[] = {"Início",    "Construindo", "Reduzindo",   "Annealing",
                           "Validando", "Concluído",   "Interrompido"};
    for (u8 code = 0; code <= 6; ++code)
        EXPECT_EQ(phase_text(static_cast<Phase>(code)), texts[code]) << int(code);
}

TEST(Duration, ZeroWhenClockReadsEarlier) {
    auto now = Clock::now();
    EXPECT_EQ(duration_between(now, now - std::chrono::seconds(1)), Duration{});
    // 1,500 ms splits into 1 whole second plus 500,000,000 nanoseconds.
    EXPECT_EQ(duration_between(now, now + std::chrono::milliseconds(1500)),
              (Duration{1, 500'000'000}));
}

TEST(U128, DecimalText) {
    EXPECT_EQ(u128_to_string(0), "0");
    // All bits set is 2^128 - 1, the 39-digit maximum.
    EXPECT_EQ(u128_to_string(~u128{0}), "340282366920938463463374607431768211455");
}

}  // namespace
}  // namespace korvex
