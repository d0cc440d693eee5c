// The one answer of a command: JSON text on success, or the error text that rejects the
// page's promise; and the conversions from what the command bodies return.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/cmd_result.h"

namespace korvex {

struct CommandAnswer {
    bool ok = true;
    std::string text;  // compact JSON when ok, else the error text

    static CommandAnswer value(std::string json_text) { return {true, std::move(json_text)}; }
    static CommandAnswer error(std::string message) { return {false, std::move(message)}; }
    friend bool operator==(const CommandAnswer&, const CommandAnswer&) = default;
};

// JSON written elsewhere, passed on as it is (numbers a generic writer would change).
struct JsonText {
    std::string text;
};

// "Erro interno: {}": a body that met a broken invariant still answers, so the page is
// never left waiting.
CommandAnswer internal_error_answer(std::string_view what);

// Containers first declared, so each can hold any of the others.
template <class T>
std::string json_text(const std::optional<T>& value);
template <class T>
std::string json_text(const std::vector<T>& values);
template <class A, class B>
std::string json_text(const std::pair<A, B>& pair);

inline std::string json_text(const JsonText& raw) {
    return raw.text;
}
inline std::string json_text(Unit) {
    return "null";
}
template <std::same_as<bool> T>
std::string json_text(T value) {
    return value ? "true" : "false";
}
template <std::unsigned_integral T>
requires(!std::same_as<T, bool>) std::string json_text(T value) {
    return std::to_string(value);
}
template <class J>
requires std::same_as<J, nlohmann::json> || std::same_as<J, nlohmann::ordered_json> std::string
json_text(const J& value) {
    return value.dump(-1, ' ', false, J::error_handler_t::replace);
}
template <std::same_as<std::string> S>
std::string json_text(const S& value) {
    return json_text(nlohmann::json(value));
}
template <class T>
std::string json_text(const std::optional<T>& value) {
    return value ? json_text(*value) : "null";
}
template <class T>
std::string json_text(const std::vector<T>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += json_text(values[i]);
    }
    return out + "]";
}
template <class A, class B>
std::string json_text(const std::pair<A, B>& pair) {
    return "[" + json_text(pair.first) + "," + json_text(pair.second) + "]";
}

inline CommandAnswer to_answer(CommandAnswer answer) {
    return answer;
}
template <class T>
CommandAnswer to_answer(const CmdResult<T>& result) {
    if (!result.ok()) return CommandAnswer::error(result.error());
    return CommandAnswer::value(json_text(result.value()));
}
// A JSON value or the message that refuses the command.
template <class J>
CommandAnswer to_answer(const std::variant<J, std::string>& result) {
    if (result.index() == 1) return CommandAnswer::error(std::get<1>(result));
    return CommandAnswer::value(json_text(std::get<0>(result)));
}
template <class T>
CommandAnswer to_answer(const T& value) {
    return CommandAnswer::value(json_text(value));
}

}  // namespace korvex
