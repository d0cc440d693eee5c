/*
 * Shortens server text for messages by walking UTF-8 characters by their lead byte, dropping C0,
 * DEL and C1 controls, and keeping at most kShownLength visible characters.
 */
#include "update/server_text.h"

namespace korvex::update {

std::string shown_from_server(std::string_view text) {
    std::string out;
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        if (i + length > text.size()) length = text.size() - i;
        std::string_view character = text.substr(i, length);
        i += length;
        bool control =
            lead < 0x20 || lead == 0x7f ||
            (lead == 0xc2 && length == 2 && static_cast<unsigned char>(character[1]) < 0xa0);
        if (control) continue;
        // "…" is added only when a visible character remains past the limit: 64 characters come
        // back whole, while 70 come back as 64 and "…".
        if (characters == kShownLength) {
            out += "…";
            break;
        }
        out += character;
        ++characters;
    }
    return out;
}

}  // namespace korvex::update
