// Text from the system (paths, messages) made safe to send as JSON text.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// The bytes as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace korvex
