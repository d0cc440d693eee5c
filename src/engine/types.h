// Basic widths and the wheel parameters shared by every component.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvex {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using u128 = unsigned __int128;

// A game or a formation: bit i stands for the (i+1)-th of the v numbers.
using GameMask = u64;
using FormationMask = u64;

inline constexpr u64 kU64Max = ~u64{0};

// The wheel parameters: v (Dezenas), k (Por jogo), t (Garantia), m (Condição).
struct ParamsDto {
    u32 v = 15;
    u32 k = 6;
    u32 t = 4;
    u32 m = 5;
    friend bool operator==(const ParamsDto&, const ParamsDto&) = default;
};

// A broken internal invariant. It ends the work of the thread that meets it and is
// never shown to the user as a message of the program.
struct InternalError : std::logic_error {
    using std::logic_error::logic_error;
};

[[noreturn]] inline void internal_error(const std::string& what) { throw InternalError(what); }

// Decimal text of a 128-bit count.
std::string u128_to_string(u128 value);

}  // namespace korvex
