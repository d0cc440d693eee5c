// The desktop program's start: single instance, splash, managed state, the main window
// with its bridge to the dispatcher, the setup step and the event loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/web_window.h"
#include "update/commands.h"
#include "update/settings.h"

namespace korvex {

// The program's identity.
inline constexpr const char* kAppId = "br.korvex.app";

// What a test build adds; the program itself leaves everything empty.
struct ShellOptions {
    std::function<std::optional<BridgeAnswer>(std::string_view cmd, std::string_view args)>
        test_op{};
    std::function<void(std::string_view)> trace{};
    bool splash_after_ready = false;
    // A test's own update server and key, and the program file an install replaces: the
    // dispatcher's updater commands run against them (see CommandContext).
    std::optional<update::Settings> update_settings{};
    std::optional<update::Installation> update_installation{};
};

// Does not return: the process ends through the orderly exit, the page's destroy of the
// window, a hand-over to the running copy (exit code 0) or a failed start ("erro ao
// iniciar o Korvex: {text}" on stderr, exit code 1).
[[noreturn]] void run(int argc, char** argv, const ShellOptions& options = {});

}  // namespace korvex
