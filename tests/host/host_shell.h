// The desktop shell's operations ("shell.*") as the test host answers them: window
// operations recorded, the clipboard kept in memory, file dialogs answered from a queue
// the test fills, opener calls recorded, a Documents folder of the test's choosing. What
// the page did is kept for the test to read back.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/command_answer.h"

namespace korvex::testhost {

using Emit = std::function<void(const std::string& name, nlohmann::ordered_json payload)>;

struct HostShell {
    std::string documents;              // the answer of shell.path.documents
    Emit emit;                          // the page's events
    std::function<void(int)> exit_app;  // ends the host with that code

    std::mutex mutex;  // guards everything below
    std::string clipboard;
    bool maximized = false;
    int janela_pronta = 0;
    nlohmann::json window_ops = nlohmann::json::array();  // {op, args} in call order
    nlohmann::json dialogs = nlohmann::json::array();     // {op, args, answer}
    nlohmann::json opened = nlohmann::json::array();      // {op, target}
    std::deque<std::optional<std::string>> dialog_answers;
    std::set<std::string> exported;  // paths written by export and export_rows
};

// True for a name under "shell.".
bool is_shell_operation(std::string_view name);

// Runs one shell operation; an unknown name is refused with "operação não permitida:
// <name>".
CommandAnswer shell_operation(HostShell& shell, std::string_view name, const nlohmann::json& args);

// Notes what a back-end command's answer means for the shell: a successful export
// makes its file one the opener may open.
void note_command_answer(HostShell& shell, std::string_view name, const nlohmann::json& args,
                         const CommandAnswer& answer);

void count_janela_pronta(HostShell& shell);

// The test's view: {clipboard, janela_pronta, maximized, window_ops, dialogs, opened,
// dialog_answers_left}.
nlohmann::json shell_report(HostShell& shell);

// Queues answers for the next file dialogs: each a path, or null for a cancel. An empty
// queue answers null.
void queue_dialog_answers(HostShell& shell, const std::vector<std::optional<std::string>>& answers);

void set_clipboard(HostShell& shell, std::string text);

}  // namespace korvex::testhost
