/*
 * Checks an RFC 3339 timestamp field by field and rewrites it for display as "YYYY-MM-DD H:MM:SS.f
 * ±HH:MM:00", answering nothing for any text that does not fit.
 */
#include "update/pub_date.h"

#include <cstdio>

namespace korvex::update {
namespace {

// Reads exactly n digits at pos.
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t n) {
    // Checking the bounds first means a short text never reads past its end. Since the seconds
    // need 19 characters, the separator checks below stay in range.
    if (pos + n > s.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: years divisible by 400 are leap, other century years are not. The month
    // is already known to be in 1..12 here, because the test before the call short-circuits.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::string> format_pub_date(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS
    auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' ||
        s[16] != ':')
        return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) ||
        *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;

    std::size_t pos = 19;
    std::string fraction;
    // Digits past the ninth are read but dropped, and a dot with no digits refuses the text.
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            if (fraction.size() < 9) fraction += s[pos];
            ++pos;
        }
        if (fraction.empty()) return std::nullopt;
    }
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    if (fraction.empty()) fraction.push_back('0');

    char sign = '+';
    int off_hour = 0, off_minute = 0;
    // Whatever follows the seconds and fraction must be the whole zone, so any extra text refuses
    // the timestamp.
    std::string_view zone = s.substr(std::min(pos, s.size()));
    if (zone == "Z" || zone == "z") {
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        auto h = digits(zone, 1, 2), m = digits(zone, 4, 2);
        if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
        off_hour = *h;
        off_minute = *m;
        // "-00:00" (offset unknown) is read as UTC, which is written with "+".
        if (zone[0] == '-' && (off_hour || off_minute)) sign = '-';
    } else {
        return std::nullopt;
    }

    // Room for every field at any int width: the fields are bounded above, but not every
    // optimisation level lets the compiler see that nothing can be cut.
    char buf[128];
    // The hour is printed without padding (09 becomes "9"), and the offset always gains ":00"
    // seconds.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:00", *year, *month,
                  *day, *hour, *minute, *second, fraction.c_str(), sign, off_hour, off_minute);
    return std::string(buf);
}

}  // namespace korvex::update
