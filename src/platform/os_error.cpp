#include "platform/os_error.h"

#include <locale.h>
#include <string.h>

#include <cctype>

namespace korvex {

std::string os_error_text(int errno_code) {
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
    while (!message.empty() && message.back() == '.') message.pop_back();
    return message + " (erro " + std::to_string(errno_code) + ")";
}

}  // namespace korvex
