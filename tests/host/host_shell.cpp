/*
 * Answers the "shell.*" operations for the test host, keeping all state in a HostShell.
 * shell_operation dispatches on the name. Argument helpers throw BadArgs, which is caught at the
 * end of shell_operation and turned into an error answer, and any name that matches nothing is
 * refused. Calls that go out to callbacks or the network run without the mutex; every other
 * operation runs under it. note_command_answer adds successfully exported paths, which the opener
 * then accepts. queue_dialog_answers feeds file_dialog in first-in, first-out order, and
 * shell_report hands the test a copy taken under the lock.
 */
#include "host_shell.h"

#include <algorithm>
#include <array>
#include <utility>

#include "lib/command_table.h"
#include "lib/release_list_command.h"
#include "platform/user_dirs.h"
#include "update/commands.h"
#include "update/releases.h"

namespace korvex::testhost {

namespace {

using nlohmann::json;

constexpr std::string_view kPrefix = "shell.";

// BadArgs carries the decoding text from any depth of argument checking up to the single catch in
// shell_operation.
struct BadArgs {
    std::string text;
};

// The member `key` of the argument object, of the expected kind; its absence or another
// kind is answered with the dispatcher's own decoding text.
const json& member(std::string_view op, const json& args, std::string_view key) {
    // When args is not an object at all, it is reported the same way as a missing key.
    if (!args.is_object() || !args.contains(key))
        throw BadArgs{invalid_args_text(
            key, op, "command " + std::string(op) + " missing required key " + std::string(key))};
    return args.at(std::string(key));
}

std::string string_member(std::string_view op, const json& args, std::string_view key) {
    const json& value = member(op, args, key);
    if (!value.is_string())
        throw BadArgs{invalid_args_text(key, op, "invalid type: expected a string")};
    return value.get<std::string>();
}

// is_number_unsigned is false for negative integers and floats, and the bound is checked before
// narrowing, so 255 passes and 256 or -1 is refused.
unsigned byte_member(std::string_view op, const json& args, std::string_view key) {
    const json& value = member(op, args, key);
    if (!value.is_number_unsigned() || value.get<unsigned long long>() > 255)
        throw BadArgs{invalid_args_text(key, op, "expected an integer from 0 to 255")};
    return value.get<unsigned>();
}

bool allowed_url(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
    }
    return false;
}

CommandAnswer null_answer() {
    return CommandAnswer::value("null");
}

// The caller must already hold shell.mutex; every caller in this file does.
void record_window(HostShell& shell, std::string_view op, const json& args) {
    shell.window_ops.push_back({{"op", op}, {"args", args}});
}

// filters must be present as an array even though only the recorded args use it. Each call takes
// the front queued answer, and an empty queue or a null entry is answered as a cancel. The dialog
// is recorded either way, together with the answer it got.
CommandAnswer file_dialog(HostShell& shell, std::string_view op, const json& args) {
    const json& filters = member(op, args, "filters");
    if (!filters.is_array())
        throw BadArgs{invalid_args_text("filters", op, "invalid type: expected a sequence")};
    std::optional<std::string> answer;
    if (!shell.dialog_answers.empty()) {
        answer = std::move(shell.dialog_answers.front());
        shell.dialog_answers.pop_front();
    }
    shell.dialogs.push_back(
        {{"op", op}, {"args", args}, {"answer", answer ? json(*answer) : json(nullptr)}});
    if (!answer) return null_answer();
    // The window's save dialog answers {path, filter} when asked to; no filter is chosen here.
    const auto with_filter = args.find("with_filter");
    // Only a save dialog asked with a literal true with_filter gets the object form; any other
    // with_filter value gets the bare path.
    if (op == "shell.dialog.save" && with_filter != args.end() && with_filter->is_boolean() &&
        with_filter->get<bool>())
        return CommandAnswer::value(json{{"path", *answer}, {"filter", nullptr}}.dump());
    return CommandAnswer::value(json_text(*answer));
}

// open_url needs one of the allowed schemes; open_path and reveal need a path that
// note_command_answer recorded. Only accepted calls are added to opened.
CommandAnswer opener(HostShell& shell, std::string_view op, const json& args) {
    if (op == "shell.opener.open_url") {
        std::string url = string_member(op, args, "url");
        if (!allowed_url(url)) return CommandAnswer::error("endereço não permitido: " + url);
        shell.opened.push_back({{"op", op}, {"target", url}});
        return null_answer();
    }
    std::string path = string_member(op, args, "path");
    if (!shell.exported.contains(path))
        return CommandAnswer::error("arquivo não exportado nesta sessão: " + path);
    shell.opened.push_back({{"op", op}, {"target", path}});
    return null_answer();
}

}  // namespace

// substr clips to the name's length, so a name shorter than the prefix, such as "shell", compares
// unequal; "shell." alone counts.
bool is_shell_operation(std::string_view name) {
    return name.substr(0, kPrefix.size()) == kPrefix;
}

// Operations are tried in a fixed order: first those that must run without the mutex, then the
// rest under one lock that lasts until the answer is returned.
CommandAnswer shell_operation(HostShell& shell, std::string_view op, const json& args) {
    try {
        // These leave the lock before acting: they reach the event stream and the exit.
        if (op == "shell.window.close") {
            {
                // The inner braces end this guard before emit or exit_app runs, so a callback that
                // re-enters the shell cannot block on the mutex. An unset callback is skipped.
                std::lock_guard lock(shell.mutex);
                record_window(shell, op, args);
            }
            if (shell.emit) shell.emit("window:close-requested", nlohmann::ordered_json::object());
            return null_answer();
        }
        if (op == "shell.window.destroy") {
            {
                std::lock_guard lock(shell.mutex);
                record_window(shell, op, args);
            }
            if (shell.exit_app) shell.exit_app(0);
            return null_answer();
        }

        // A network request: no lock held while it runs.
        if (op == kReleaseListOp) return release_list_page(args, shell.update_settings);
        if (op == "shell.update.exit_after_install")
            return CommandAnswer::value(json_text(update::ask_exit_after_install()));

        // The guard is inside the try, so a BadArgs thrown under it unwinds the lock before the
        // catch builds the error.
        std::lock_guard lock(shell.mutex);
        static constexpr std::array<std::string_view, 5> kRecorded = {
            "shell.window.minimize", "shell.window.show", "shell.window.set_focus",
            "shell.window.start_drag", "shell.window.toggle_maximize"};
        for (std::string_view name : kRecorded) {
            if (op != name) continue;
            record_window(shell, op, args);
            // Only toggle_maximize changes state; is_maximized reads it back.
            if (op == "shell.window.toggle_maximize") shell.maximized = !shell.maximized;
            return null_answer();
        }
        if (op == "shell.window.is_maximized")
            return CommandAnswer::value(json_text(shell.maximized));
        if (op == "shell.window.start_resize") {
            std::string edge = string_member(op, args, "edge");
            static constexpr std::array<std::string_view, 8> kEdges = {"n",  "s",  "e",  "w",
                                                                       "ne", "nw", "se", "sw"};
            // An unknown edge is refused before record_window, so refused calls never appear in
            // window_ops.
            if (std::find(kEdges.begin(), kEdges.end(), edge) == kEdges.end())
                throw BadArgs{invalid_args_text("edge", op, "unknown edge `" + edge + "`")};
            record_window(shell, op, args);
            return null_answer();
        }
        if (op == "shell.window.set_background") {
            // The four values are only checked, not kept. The first bad key throws and nothing is
            // recorded.
            for (const char* key : {"r", "g", "b", "a"}) byte_member(op, args, key);
            record_window(shell, op, args);
            return null_answer();
        }
        if (op == "shell.window.inner_size") {
            // No native window behind the browser: the page's wait for the final size
            // must give up on a failed query at once.
            record_window(shell, op, args);
            return CommandAnswer::error("tamanho da janela indisponível no host de testes");
        }
        if (op == "shell.clipboard.read_text")
            return CommandAnswer::value(json_text(shell.clipboard));
        if (op == "shell.clipboard.write_text") {
            // A text that is not a string throws before the assignment, leaving the clipboard as
            // it was.
            shell.clipboard = string_member(op, args, "text");
            return null_answer();
        }
        if (op == "shell.dialog.open" || op == "shell.dialog.save")
            return file_dialog(shell, op, args);
        if (op == "shell.opener.open_url" || op == "shell.opener.open_path" ||
            op == "shell.opener.reveal")
            return opener(shell, op, args);
        if (op == "shell.path.documents") return CommandAnswer::value(json_text(shell.documents));
        if (op == "shell.path.absolute")
            return CommandAnswer::value(
                json_text(absolute_user_path(string_member(op, args, "path"))));
    } catch (BadArgs& bad) {
        return CommandAnswer::error(std::move(bad.text));
    }
    // This is reached by any name no branch matched, including names outside "shell.".
    return CommandAnswer::error("operação não permitida: " + std::string(op));
}

void note_command_answer(HostShell& shell, std::string_view name, const json& args,
                         const CommandAnswer& answer) {
    // Only a successful export or export_rows counts, and an answer whose text is exactly "null"
    // is skipped.
    if (!answer.ok || answer.text == "null" || (name != "export" && name != "export_rows")) return;
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) return;
    std::lock_guard lock(shell.mutex);
    // Being a set, exported keeps a path once however often it is exported.
    shell.exported.insert(args["path"].get<std::string>());
}

void count_janela_pronta(HostShell& shell) {
    std::lock_guard lock(shell.mutex);
    ++shell.janela_pronta;
}

// Besides the fields listed in the header, the report also holds documents; dialog_answers_left is
// the number of answers still queued.
json shell_report(HostShell& shell) {
    std::lock_guard lock(shell.mutex);
    return {{"clipboard", shell.clipboard},
            {"janela_pronta", shell.janela_pronta},
            {"maximized", shell.maximized},
            {"window_ops", shell.window_ops},
            {"dialogs", shell.dialogs},
            {"opened", shell.opened},
            {"dialog_answers_left", shell.dialog_answers.size()},
            {"documents", shell.documents}};
}

void queue_dialog_answers(HostShell& shell,
                          const std::vector<std::optional<std::string>>& answers) {
    std::lock_guard lock(shell.mutex);
    // New answers go behind any already queued, so dialogs take them in the order they were given
    // across calls.
    shell.dialog_answers.insert(shell.dialog_answers.end(), answers.begin(), answers.end());
}

void set_clipboard(HostShell& shell, std::string text) {
    std::lock_guard lock(shell.mutex);
    shell.clipboard = std::move(text);
}

}  // namespace korvex::testhost
