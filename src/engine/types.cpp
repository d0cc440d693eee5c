/*
 * Writes a 128-bit count in decimal by taking its digits lowest first, then reversing them; zero
 * gives "0".
 */
#include "engine/types.h"

#include <algorithm>

namespace korvex {

std::string u128_to_string(u128 value) {
    if (value == 0) return "0";
    std::string digits;
    while (value != 0) {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

}  // namespace korvex
