// Operating-system error codes as the user reads them.
#pragma once

#include <string>

namespace korvex {

// The system's message for errno_code, in the user's language where the system has
// one, as "{message without trailing periods} (erro {code})".
std::string os_error_text(int errno_code);

}  // namespace korvex
