/*
 * Finds the user's home and documents directories and turns user-typed paths into absolute ones.
 * home_dir prefers an absolute HOME and falls back to the password database. documents_dir reads
 * XDG_DOCUMENTS_DIR from user-dirs.dirs under the XDG config directory, parsed with shell-like
 * quoting and $HOME expansion, and falls back to the home directory. expand_user_path rewrites a
 * leading "~/", and absolute_user_path then joins relative results to the current directory.
 */
#include "platform/user_dirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace korvex {

namespace {

// user-dirs.dirs is a handful of lines; anything far larger is not one.
constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

// O_NONBLOCK keeps the open from hanging on a FIFO at that path. Anything that is not a regular
// file of at most 64 KiB gives nullopt. The read retries on EINTR, stops at end of file or an
// error, keeps what it got, and never takes more than 64 KiB even if the file grew after fstat.
std::optional<std::string> read_small_regular_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) <= kMaxUserDirsBytes) {
        std::string text(kMaxUserDirsBytes, '\0');
        std::size_t used = 0;
        while (used < text.size()) {
            const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            used += static_cast<std::size_t>(n);
        }
        text.resize(used);
        out = std::move(text);
    }
    ::close(fd);
    return out;
}

// Only spaces, tabs and a trailing CR are removed, so a CRLF line still matches.
std::string_view trim_line(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The inside of a double-quoted shell word, its backslash escapes undone; nothing when the
// value is not one such word.
std::optional<std::string> unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != '"') return std::nullopt;
    std::string out;
    // "$HOME/Docs" in quotes gives $HOME/Docs, and a backslash takes the next character as it is.
    // Text other than blanks after the closing quote, or no closing quote, gives nothing.
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            if (!trim_line(value.substr(i + 1)).empty()) return std::nullopt;
            return out;
        }
        if (c == '\\' && i + 1 < value.size()) {
            out.push_back(value[++i]);
        } else {
            out.push_back(c);
        }
    }
    return std::nullopt;
}

}  // namespace

// HOME counts only when absolute; otherwise the password entry of the real user id is used, with a
// 16384-byte buffer when sysconf gives no size. Returns nullopt when neither gives an absolute
// path.
std::optional<std::string> home_dir() {
    if (const char* env = std::getenv("HOME"); env && env[0] == '/') return std::string(env);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

// Example with home /home/u: XDG_DOCUMENTS_DIR="$HOME/Documentos" gives /home/u/Documentos, and
// "$HOME" alone gives /home/u. A value starting with $HOMEX, a relative value, comments, lines of
// other keys (the text after the key must start with '=') and unquoted values are all ignored.
std::optional<std::string> user_dir_from_text(std::string_view text, std::string_view key,
                                              std::string_view home) {
    std::optional<std::string> found;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        std::string_view line = trim_line(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.substr(0, key.size()) != key) continue;
        line = trim_line(line.substr(key.size()));
        if (line.empty() || line.front() != '=') continue;
        const auto value = unquote(trim_line(line.substr(1)));
        if (!value) continue;
        constexpr std::string_view kHome = "$HOME";
        std::string_view v = *value;
        // A later line overrides an earlier one, as when the shell sources the file.
        if (v.substr(0, kHome.size()) == kHome &&
            (v.size() == kHome.size() || v[kHome.size()] == '/')) {
            found = std::string(home).append(v.substr(kHome.size()));
        } else if (!v.empty() && v.front() == '/') {
            found = std::string(v);
        }
    }
    return found;
}

// XDG_CONFIG_HOME counts only when absolute; otherwise ~/.config is used. Without the file or a
// usable entry the home directory itself is returned, so the result is nullopt only when there is
// no home.
std::optional<std::string> documents_dir() {
    const auto home = home_dir();
    if (!home) return std::nullopt;
    std::string config;
    if (const char* env = std::getenv("XDG_CONFIG_HOME"); env && env[0] == '/') {
        config = env;
    } else {
        config = *home + "/.config";
    }
    if (const auto text = read_small_regular_file(config + "/user-dirs.dirs")) {
        if (auto dir = user_dir_from_text(*text, "XDG_DOCUMENTS_DIR", *home)) return dir;
    }
    return home;
}

// Only a leading "~/" is expanded: "~/a.txt" becomes /home/u/a.txt. "~", "~user/x", and every path
// when there is no home pass unchanged.
std::string expand_user_path(const std::string& path) {
    if (path.rfind("~/", 0) != 0) return path;
    const auto home = home_dir();
    if (!home) return path;
    return *home + path.substr(1);
}

// Empty and absolute results are returned as they are. "games/x" with current directory /tmp gives
// /tmp/games/x; when the current directory cannot be read, the relative path is returned.
std::string absolute_user_path(const std::string& path) {
    std::string expanded = expand_user_path(path);
    if (expanded.empty() || expanded.front() == '/') return expanded;
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error) return expanded;
    return (here / expanded).string();
}

}  // namespace korvex
