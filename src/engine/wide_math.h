// Saturating 128-bit arithmetic for counts that may outgrow every fixed width: a count
// that saturates stays at the largest value, which every caller reads as "too many".
#pragma once

#include "engine/types.h"

namespace korvex {

inline constexpr u128 kU128Max = ~u128{0};

inline u128 saturating_add(u128 a, u128 b) {
    u128 sum;
    return __builtin_add_overflow(a, b, &sum) ? kU128Max : sum;
}

inline u128 saturating_mul(u128 a, u128 b) {
    u128 product;
    return __builtin_mul_overflow(a, b, &product) ? kU128Max : product;
}

// b > 0.
inline u128 ceil_div(u128 a, u128 b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

}  // namespace korvex
