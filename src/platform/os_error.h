// Operating-system error codes as the user reads them.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// The system's message for an errno value in the user's language where the system has
// one, trailing white space removed, followed by " (os error {code})". Valid UTF-8.
std::string system_error_text(int errno_code);

// Rewrites the last " (os error N)" marker of a message into the program's wording:
// "{text before it without trailing periods} (erro {N})". Messages without the marker, such
// as the program's own Portuguese ones, pass unchanged.
std::string os_error_text(std::string_view message);

// The system's message for errno_code in the program's wording:
// "{message without trailing periods} (erro {code})".
std::string os_error_text(int errno_code);

}  // namespace korvex
