// A count and its noun, as every message writes them: "1 jogo", "2 jogos", "0 jogos".
#pragma once

#include <string>
#include <string_view>

#include "engine/types.h"

namespace korvex {

// The noun for `n`: `one` for exactly one, else `many`.
inline std::string_view noun_for(u64 n, std::string_view one, std::string_view many) {
    return n == 1 ? one : many;
}

// "{n} {noun}", the count in plain decimal digits.
inline std::string count_text(u64 n, std::string_view one, std::string_view many) {
    std::string text = std::to_string(n);
    text.push_back(' ');
    text.append(noun_for(n, one, many));
    return text;
}

}  // namespace korvex
