// The single entry of every command the page sends: name matching, argument decoding,
// the command's run on the request thread or as a task, and its one answer.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "lib/command_answer.h"
#include "lib/command_table.h"
#include "platform/async_runtime.h"
#include "platform/events.h"
#include "update/commands.h"
#include "update/settings.h"

namespace korvex {

// Receives the command's one answer; for a task, on a thread of the runtime.
using Reply = std::function<void(CommandAnswer)>;

// What the commands reach besides their arguments; the shell owns it all for the life of
// the process.
struct CommandContext {
    AppState* st = nullptr;
    update::Pending* pending = nullptr;
    AsyncRuntime* runtime = nullptr;  // tasks run on its blocking pool
    EventSink events{};
    ExitApp exit_app{};  // the application handle's exit; the process's exit when empty
    // Hears the orderly exit's steps; a test build prints them, the program leaves it empty.
    std::function<void(std::string_view)> trace{};
    // The body of janela_pronta for the calling window (the desktop shell's).
    std::function<void(void* window)> window_ready{};
    // The updater commands ask the update service these settings name, the build's when
    // empty (a test build points them at a server and key of its own). update_install
    // replaces the installation named here under those settings; without one it replaces
    // the running program, and then only under the build's settings.
    std::optional<update::Settings> update_settings{};
    std::optional<update::Installation> update_installation{};
};

// False when the name is not one of the fifty commands: nothing was answered, and the
// caller answers command_not_found_text(name). True otherwise: a synchronous command has
// answered before this returns, a task answers when it ends. `window` is the calling
// window, null when the request did not come from one. A payload of raw bytes is a JSON
// binary value.
bool dispatch_command(const CommandContext& ctx, std::string_view name, ArgJson payload,
                      Reply reply, void* window = nullptr);

// dispatch_command, answering the not-found text itself for an unknown name.
void dispatch_or_not_found(const CommandContext& ctx, std::string_view name, ArgJson payload,
                           Reply reply, void* window = nullptr);

}  // namespace korvex
