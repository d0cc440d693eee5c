// Writers of compact JSON text for the replies whose numbers a generic JSON value cannot
// hold exactly (128-bit counts). Every number is written the same whatever the process
// locale is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/types.h"

namespace korvex {

// A float in its shortest decimal form for its width, or null when not finite.
std::string json_f32(float value);
std::string json_f64(double value);

inline std::string json_bool(bool value) {
    return value ? "true" : "false";
}
inline std::string json_u64(u64 value) {
    return std::to_string(value);
}
// All the digits, as a plain JSON integer.
inline std::string json_u128(u128 value) {
    return u128_to_string(value);
}
inline std::string json_opt_u64(const std::optional<u64>& value) {
    return value ? json_u64(*value) : "null";
}
// A quoted, escaped JSON string; invalid UTF-8 becomes U+FFFD.
std::string json_string(std::string_view text);

// One compact JSON object, members appended in order.
struct JsonObject {
    std::string text;
};

// Appends "key":value; `raw` is already JSON text.
void json_member(JsonObject& object, std::string_view key, std::string_view raw);
// The finished object's text ("{}" when nothing was appended).
std::string json_close(JsonObject object);

}  // namespace korvex
