#include "platform/os_error.h"

#include <locale.h>
#include <string.h>

#include <cctype>

#include "platform/utf8_text.h"

namespace korvex {

namespace {

constexpr std::string_view kMarker = " (os error ";

}  // namespace

std::string system_error_text(int errno_code) {
    // The user's locale from the environment; strerror_l is thread-safe, unlike
    // strerror, and the process locale itself is never changed.
    locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    }
    std::string message = locale == static_cast<locale_t>(nullptr)
                              ? "Error " + std::to_string(errno_code)
                              : strerror_l(errno_code, locale);
    if (locale != static_cast<locale_t>(nullptr)) freelocale(locale);

    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
        message.pop_back();
    }
    // A locale whose character set is not UTF-8 must not break the JSON answer.
    return lossy_utf8(message) + std::string(kMarker) + std::to_string(errno_code) + ")";
}

std::string os_error_text(std::string_view message) {
    const auto at = message.rfind(kMarker);
    if (at == std::string_view::npos) return std::string(message);
    std::string_view head = message.substr(0, at);
    std::string_view code = message.substr(at + kMarker.size());
    while (!head.empty() && head.back() == '.') head.remove_suffix(1);
    while (!code.empty() && code.back() == ')') code.remove_suffix(1);
    std::string out;
    out.reserve(head.size() + code.size() + 8);
    out.append(head).append(" (erro ").append(code).append(")");
    return out;
}

std::string os_error_text(int errno_code) {
    return os_error_text(system_error_text(errno_code));
}

}  // namespace korvex
