// Numbers as the program writes them everywhere: at least two digits, zero-padded.
#pragma once

#include <string>

#include "engine/types.h"

namespace korvex {

// The hot path of the table and the export: `value` is below 100.
inline void append_two_digits(std::string& out, unsigned value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

// Any value, for messages: 7 -> "07", 123 -> "123".
inline std::string two_digits(u32 value) {
    std::string text = std::to_string(value);
    return value < 10 ? "0" + text : text;
}

}  // namespace korvex
