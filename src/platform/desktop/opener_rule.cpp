/*
 * Decides what the opener may hand to the system. URLs pass by a purely textual scheme check.
 * Paths are compared only in one absolute, lexically normalised spelling, which both recording and
 * lookup use, under the set's mutex.
 */
#include "platform/desktop/opener_rule.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace korvex {

bool opener_url_allowed(std::string_view url) {
    if (url.empty() || url.size() > 8192) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https")
        return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/';
    if (scheme == "mailto" || scheme == "tel") return !rest.empty();
    return false;
}

std::string normal_path(std::string_view path) {
    const std::filesystem::path p(path);
    if (path.empty() || !p.is_absolute()) return {};
    // Normalising is lexical only, with no symlink resolution: "/a/b/../c" becomes "/a/c" whatever
    // b is.
    return p.lexically_normal().string();
}

void remember_exported(ExportedFiles& files, std::string_view path) {
    std::string normal = normal_path(path);
    if (normal.empty()) return;
    std::lock_guard lock(files.mutex);
    files.paths.insert(std::move(normal));
}

bool was_exported(ExportedFiles& files, std::string_view path) {
    const std::string normal = normal_path(path);
    if (normal.empty()) return false;
    std::lock_guard lock(files.mutex);
    return files.paths.count(normal) != 0;
}

}  // namespace korvex
