/*
 * Turns arbitrary bytes into valid UTF-8. lossy_utf8 walks the input, and sequence_length measures
 * each step: well-formed sequences are copied unchanged, and each maximal invalid prefix becomes
 * one replacement character.
 */
#include "platform/utf8_text.h"

namespace korvex {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at the start of s, or the length of its maximal
// invalid prefix negated (at least 1).
int sequence_length(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        // After 0xE0 the second byte must be at least 0xA0, which rules out overlong three-byte
        // forms; after 0xED it must be at most 0x9F, which rules out surrogates.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        // The same bounds for four-byte leads: after 0xF0 the second byte is at least 0x90, after
        // 0xF4 at most 0x8F.
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i <= need; ++i) {
        // A truncated sequence counts all its bytes read so far as one invalid prefix, so
        // "\xE2\x82" at the end gives -2 and a single replacement.
        if (static_cast<std::size_t>(i) >= s.size()) return -i;
        const unsigned char c = b(i);
        const unsigned char l = i == 1 ? lo : 0x80;
        const unsigned char h = i == 1 ? hi : 0xBF;
        if (c < l || c > h) return -i;
    }
    return need + 1;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const int n = sequence_length(bytes);
        if (n > 0) {
            out.append(bytes.substr(0, static_cast<std::size_t>(n)));
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else {
            out.append(kReplacement);
            bytes.remove_prefix(static_cast<std::size_t>(-n));
        }
    }
    return out;
}

}  // namespace korvex
