// Events from the back end to the page ("aba-terminou", "update-progress").
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace korvex {

// Called without any lock held; must not block for long.
using EventSink = std::function<void(const std::string& name, nlohmann::ordered_json payload)>;

}  // namespace korvex
