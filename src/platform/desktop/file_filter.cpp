/*
 * Turns one extension into a GTK name pattern that matches it in any letter case; pattern
 * characters inside it become '?', so "a*b" gives "*.[aA]?[bB]".
 */
#include "platform/desktop/file_filter.h"

#include <cctype>

namespace korvex {

std::string extension_pattern(const std::string& ext) {
    if (ext == "*") return "*";
    std::string out = "*.";
    for (unsigned char c : ext) {
        if (std::isalpha(c)) {
            out += '[';
            out += static_cast<char>(std::tolower(c));
            out += static_cast<char>(std::toupper(c));
            out += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace korvex
