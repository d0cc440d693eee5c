// An update command's answer as the tests print it.
#pragma once

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "update/commands.h"

namespace korvex::update::testing {

// The failure text, or what the command answered instead of failing.
inline std::string error_of(const Answer& answer) {
    if (auto* text = std::get_if<std::string>(&answer)) return *text;
    return "<answered " + std::get<nlohmann::ordered_json>(answer).dump() + ">";
}

}  // namespace korvex::update::testing
