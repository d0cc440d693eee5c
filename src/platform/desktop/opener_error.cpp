/*
 * Turns a failed GIO launch into the Portuguese sentence the page shows. classify_open_failure
 * sorts the I/O error code into an OpenFailure, and for a not-supported code it also reads the
 * English message. open_failure_text picks a sentence for that class, naming either a file or an
 * address. For a missing application it appends the content type that content_type pulls out of
 * GIO's message. Errors from other domains, or with other codes, keep GIO's own message, or a
 * generic phrase when that message is empty.
 */
#include "platform/desktop/opener_error.h"

namespace korvex {

namespace {

// Plain substring test; an empty part always matches, since finding an empty view returns 0.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The content type GIO names in "… for content type ‘text/plain’" (typographic or plain
// quotes, by the locale it runs under); empty when there is none.
std::string_view content_type(std::string_view message) {
    constexpr std::string_view kMark = "content type ";
    const auto at = message.find(kMark);
    if (at == std::string_view::npos) return {};
    // Everything after the mark: for "… content type 'text/plain'", rest starts at the opening
    // quote.
    std::string_view rest = message.substr(at + kMark.size());
    for (std::string_view open : {"\xE2\x80\x98", "\xE2\x80\x9C", "'", "\""}) {
        if (!rest.starts_with(open)) continue;
        rest.remove_prefix(open.size());
        // The type runs up to the first of the closing characters searched for; close == 0 means
        // the quotes were empty, so there is no type.
        const auto close = rest.find_first_of("'\"\xE2");
        if (close == std::string_view::npos || close == 0) return {};
        const std::string_view type = rest.substr(0, close);
        // A content type is a plain token such as text/plain or x-scheme-handler/https.
        for (char c : type) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.' ||
                               c == '+' || c == '_';
            // Any other character, such as a space when the quotes held a phrase, means this was
            // not a content type, and nothing is appended.
            if (!plain) return {};
        }
        return type;
    }
    // No recognised opening quote follows the mark.
    return {};
}

}  // namespace

OpenFailure classify_open_failure(std::optional<int> io_code, std::string_view message) {
    // Codes from other error domains mean something else, so they are never matched against GIO's
    // I/O codes.
    if (!io_code) return OpenFailure::Other;
    switch (*io_code) {
        case kIoErrorNotFound:
            return OpenFailure::NotFound;
        case kIoErrorPermissionDenied:
            return OpenFailure::PermissionDenied;
        case kIoErrorNotSupported:
            // GIO says "not supported" both when no application handles the type and when
            // the operation itself is unavailable.
            if (contains(message, "default application") || contains(message, "No application") ||
                contains(message, "no application")) {
                return OpenFailure::NoApplication;
            }
            return OpenFailure::NotSupported;
        default:
            return OpenFailure::Other;
    }
}

std::string open_failure_text(std::optional<int> io_code, std::string_view message, bool address) {
    const std::string_view what = address ? "o endereço" : "o arquivo";
    switch (classify_open_failure(io_code, message)) {
        case OpenFailure::NoApplication: {
            const std::string_view type = content_type(message);
            std::string text = address
                                   ? "nenhum aplicativo está definido para este tipo de endereço"
                                   : "nenhum aplicativo está definido para este tipo de arquivo";
            // With type "text/plain" the text becomes "nenhum aplicativo está definido para este
            // tipo de arquivo (text/plain)".
            if (!type.empty()) text.append(" (").append(type).append(")");
            return text;
        }
        case OpenFailure::NotSupported:
            return "o sistema não oferece como abrir " + std::string(what);
        case OpenFailure::NotFound:
            return std::string(what) + " não foi encontrado";
        case OpenFailure::PermissionDenied:
            return "sem permissão para abrir " + std::string(what);
        case OpenFailure::Other:
            break;
    }
    // Other keeps GIO's message as it came, in whatever language it was written, or a generic
    // phrase when there is none.
    return message.empty() ? "não foi possível abrir" : std::string(message);
}

}  // namespace korvex
