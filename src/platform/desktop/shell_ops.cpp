/*
 * Holds the fixed list of shell operation names the page may call, and the checks against it.
 * is_shell_op tests only the "shell." prefix, so a name can be a shell operation without being
 * permitted. shell_op_permitted is an exact, case-sensitive search of the list, and
 * shell_op_refused_text builds the error for a name that fails that search.
 */
#include "platform/desktop/shell_ops.h"

#include <algorithm>
#include <array>

namespace korvex {

namespace {
constexpr std::array<std::string_view, 22> kPermitted = {
    "shell.window.minimize",
    "shell.window.toggle_maximize",
    "shell.window.is_maximized",
    "shell.window.show",
    "shell.window.set_focus",
    "shell.window.close",
    "shell.window.destroy",
    "shell.window.start_drag",
    "shell.window.start_resize",
    "shell.window.set_background",
    "shell.window.inner_size",
    "shell.clipboard.read_text",
    "shell.clipboard.write_text",
    "shell.dialog.open",
    "shell.dialog.save",
    "shell.opener.open_url",
    "shell.opener.open_path",
    "shell.opener.reveal",
    "shell.path.documents",
    "shell.path.absolute",
    "shell.update.releases",
    "shell.update.exit_after_install",
};
}  // namespace

bool is_shell_op(std::string_view name) {
    return name.starts_with("shell.");
}

bool shell_op_permitted(std::string_view name) {
    return std::find(kPermitted.begin(), kPermitted.end(), name) != kPermitted.end();
}

std::string shell_op_refused_text(std::string_view name) {
    return "operação não permitida: " + std::string(name);
}

}  // namespace korvex
