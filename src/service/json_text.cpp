#include "service/json_text.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace korvex {

namespace {

// std::to_chars never looks at the locale, so a comma locale cannot turn 0.5 into 0,5.
template <class F>
std::string shortest(F value) {
    if (!std::isfinite(value)) return "null";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc{} ? end : buffer);
    // Keep a float recognisable as one, as JSON writers of floats do ("100.0").
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string json_f32(float value) {
    return shortest(value);
}
std::string json_f64(double value) {
    return shortest(value);
}

std::string json_string(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void json_member(JsonObject& object, std::string_view key, std::string_view raw) {
    object.text += object.text.empty() ? '{' : ',';
    object.text += json_string(key);
    object.text += ':';
    object.text += raw;
}

std::string json_close(JsonObject object) {
    if (object.text.empty()) return "{}";
    object.text += '}';
    return std::move(object.text);
}

}  // namespace korvex
