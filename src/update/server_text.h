// Text that came from the update server, made fit to stand inside one of our messages.
#pragma once

#include <string>
#include <string_view>

namespace korvex::update {

// At most kShownLength characters of `text` (valid UTF-8), without control characters (C0,
// DEL, C1), with "…" where it was cut: a server's reply can neither flood the page with an
// error of kilobytes nor break its lines.
inline constexpr std::size_t kShownLength = 64;
std::string shown_from_server(std::string_view text);

}  // namespace korvex::update
