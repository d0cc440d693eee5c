// What the page is told when the system could not open an exported file or an address:
// the common failures GIO reports in English become Portuguese sentences; any other
// failure keeps GIO's own message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// The codes of GIO's I/O error domain that have a sentence of their own (GIOErrorEnum;
// the opener checks at compile time that they match).
inline constexpr int kIoErrorNotFound = 1;
inline constexpr int kIoErrorPermissionDenied = 14;
inline constexpr int kIoErrorNotSupported = 15;

enum class OpenFailure { NoApplication, NotSupported, NotFound, PermissionDenied, Other };

// io_code: the error's code when it is of GIO's I/O domain, else empty.
OpenFailure classify_open_failure(std::optional<int> io_code, std::string_view message);

// The text after "não deu para abrir o arquivo: " (lower case, no final stop). `address`
// says whether a web address rather than a file was being opened.
std::string open_failure_text(std::optional<int> io_code, std::string_view message, bool address);

}  // namespace korvex
