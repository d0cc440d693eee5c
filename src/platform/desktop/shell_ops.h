// The shell operations the page may call (names starting with "shell."); every other
// shell name is refused with "operação não permitida: {name}".
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// Whether the name is addressed to the shell rather than to the dispatcher.
bool is_shell_op(std::string_view name);

bool shell_op_permitted(std::string_view name);
std::string shell_op_refused_text(std::string_view name);

}  // namespace korvex
