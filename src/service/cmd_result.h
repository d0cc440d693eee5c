// The answer of a command: a value, or the one Portuguese message the user sees.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "engine/types.h"

namespace korvex {

// A command that answers JSON null.
struct Unit {
    friend bool operator==(const Unit&, const Unit&) = default;
};

struct CmdError {
    std::string message;
};

inline CmdError cmd_error(std::string message) {
    return CmdError{std::move(message)};
}

template <class T = Unit>
struct CmdResult {
    std::variant<T, CmdError> outcome;

    CmdResult() requires std::is_default_constructible_v<T> : outcome(T{}) {}
    CmdResult(T value) : outcome(std::in_place_index<0>, std::move(value)) {}
    CmdResult(CmdError error) : outcome(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return outcome.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Taking the value of a failure (or the message of a success) is a broken invariant.
    T& value() & {
        if (!ok()) internal_error("CmdResult::value em erro: " + error());
        return std::get<0>(outcome);
    }
    const T& value() const& {
        if (!ok()) internal_error("CmdResult::value em erro: " + error());
        return std::get<0>(outcome);
    }
    T&& value() && {
        if (!ok()) internal_error("CmdResult::value em erro: " + error());
        return std::get<0>(std::move(outcome));
    }
    const std::string& error() const {
        if (ok()) internal_error("CmdResult::error sem erro");
        return std::get<1>(outcome).message;
    }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
};

}  // namespace korvex
