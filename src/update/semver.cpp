/*
 * Parses semantic-version text into a Version and orders two Versions by precedence. parse_version
 * checks and drops build metadata after the first '+', then reads pre-release identifiers after
 * the first '-', then requires exactly three numeric core parts. compare_versions relies on those
 * identifiers having passed these checks.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>

namespace korvex::update {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

std::optional<u64> numeric(std::string_view s) {
    // A leading zero is refused ("01" is, "0" is not), and from_chars fails on a value beyond u64,
    // so an overflowing part also gives nothing.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    u64 value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(sep);
        // Empty parts are kept: "1..2" splits into "1", "" and "2", and the empty part then fails
        // is_identifier or numeric.
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.'))
            if (!is_identifier(id)) return std::nullopt;
        text = text.substr(0, plus);
    }
    Version v;
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            // An all-digit identifier must also pass numeric, so "1.2.3-rc.01" is refused while
            // "1.2.3-rc-01" keeps "rc-01".
            if (!is_identifier(id) || (is_digits(id) && !numeric(id))) return std::nullopt;
            v.pre.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = numeric(core[0]), minor = numeric(core[1]), patch = numeric(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

int compare_versions(const Version& a, const Version& b) {
    auto three = [](u64 x, u64 y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (int c = three(a.major, b.major)) return c;
    if (int c = three(a.minor, b.minor)) return c;
    if (int c = three(a.patch, b.patch)) return c;
    // A release outranks its pre-releases.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
    // Identifiers compare pairwise: two numbers by value (rc.2 below rc.10), a number below any
    // alphanumeric one, and two alphanumeric ones by byte order ("RC" below "rc").
    for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        auto na = numeric(a.pre[i]), nb = numeric(b.pre[i]);
        int c = 0;
        if (na && nb)
            c = three(*na, *nb);
        else if (na)
            c = -1;  // numeric identifiers rank below alphanumeric ones
        else if (nb)
            c = 1;
        else
            c = a.pre[i] < b.pre[i] ? -1 : a.pre[i] > b.pre[i] ? 1 : 0;
        if (c) return c;
    }
    // When all shared identifiers are level, the longer list ranks higher: "1.0.0-alpha" is older
    // than "1.0.0-alpha.1".
    return three(a.pre.size(), b.pre.size());
}

}  // namespace korvex::update
