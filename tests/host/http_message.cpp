/*
 * Parses an HTTP/1.x request head for the test host and writes whole responses. parse_request_head
 * either refuses with a status and a reason, or fills an HttpRequest with the method, the raw
 * query, a percent-decoded path, header names in lowercase and a checked Content-Length.
 * header_value, query_value and cookie_value then read from that result. same_secret compares two
 * strings without stopping at the first difference, and http_response adds fixed caching, sniffing
 * and connection headers to every reply.
 */
#include "http_message.h"

#include <algorithm>
#include <charconv>

namespace korvex::testhost {

namespace {

// Only ASCII letters are folded; bytes of 128 and above pass through unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

// Only spaces and tabs are stripped, which matches header and cookie padding.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding; nothing when an escape is cut short or not hexadecimal.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Accepts a non-empty run of printable ASCII with no space or control byte.
bool visible_token(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c > 32 && c < 127; });
}

}  // namespace

std::pair<std::optional<HttpRequest>, HeadRefusal> parse_request_head(std::string_view head) {
    auto refuse = [](int status, std::string reason) {
        return std::pair<std::optional<HttpRequest>, HeadRefusal>{std::nullopt,
                                                                  {status, std::move(reason)}};
    };
    // An oversized head is refused with 431 before any splitting, so the work done never grows
    // beyond kMaxHeadBytes.
    if (head.size() > kMaxHeadBytes) return refuse(431, "head too large");

    std::vector<std::string_view> lines;
    // Lines end at "\n" with an optional "\r" removed, so bare "\n" endings are accepted too.
    while (!head.empty()) {
        std::size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        head.remove_prefix(end + 1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty()) return refuse(400, "empty request");

    HttpRequest request;
    std::string_view line = lines[0];
    // The request line must hold exactly two spaces: with one, sp2 is npos, and with a third, the
    // check below fails. A doubled space leaves an empty method or target, which visible_token
    // then refuses.
    std::size_t sp1 = line.find(' ');
    std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return refuse(400, "malformed request line");
    request.method = std::string(line.substr(0, sp1));
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    if (!visible_token(request.method) || !visible_token(target))
        return refuse(400, "malformed request line");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return refuse(400, "unsupported version");
    // front() is safe because visible_token already refused an empty target; only the path form
    // starting with "/" is taken.
    if (target.front() != '/') return refuse(400, "target is not a path");
    // The query is split at the first "?" and kept undecoded; query_value decodes each part later.
    std::size_t question = target.find('?');
    if (question != std::string_view::npos) {
        request.query = std::string(target.substr(question + 1));
        target = target.substr(0, question);
    }
    auto path = percent_decode(target, false);
    // A decoded NUL, as from "/a%00", is refused so that the path cannot end early wherever it is
    // used as a C string.
    if (!path || path->find('\0') != std::string::npos) return refuse(400, "malformed path");
    request.path = std::move(*path);

    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view h = lines[i];
        std::size_t colon = h.find(':');
        // The name must be a visible token, so "Host :" with a space before the colon is refused.
        // Duplicate headers are all kept, in order.
        if (colon == std::string_view::npos || colon == 0) return refuse(400, "malformed header");
        std::string_view name = h.substr(0, colon);
        if (!visible_token(name)) return refuse(400, "malformed header");
        request.headers.emplace_back(lower(name), std::string(trim(h.substr(colon + 1))));
    }

    // Any Transfer-Encoding at all is refused; only bodies with a stated length are read.
    if (header_value(request, "transfer-encoding")) return refuse(411, "chunked bodies refused");
    if (auto length = header_value(request, "content-length")) {
        std::size_t value = 0;
        // from_chars takes digits only, with no sign: "12x" or an empty value ends early and gives
        // 400, while a number too big for size_t gives 413 like any length above kMaxBodyBytes.
        auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
        if (error == std::errc::result_out_of_range) return refuse(413, "body too large");
        if (error != std::errc() || end != length->data() + length->size())
            return refuse(400, "malformed Content-Length");
        if (value > kMaxBodyBytes) return refuse(413, "body too large");
        request.content_length = value;
    }
    // A default HeadRefusal goes with every accepted request.
    return {std::move(request), {}};
}

// Names are stored in lowercase, so name must be given in lowercase; the first of several matching
// headers wins.
std::optional<std::string_view> header_value(const HttpRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers)
        if (key == name) return std::string_view(value);
    return std::nullopt;
}

// Pairs are split on "&" and both sides decoded with "+" as a space, so key "b" in "a=1&b=x+y"
// gives "x y". A bare "b" gives an empty string, and a bad escape in the matched value gives
// nothing rather than a later pair.
std::optional<std::string> query_value(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        std::size_t eq = pair.find('=');
        auto name = percent_decode(pair.substr(0, eq), true);
        if (name && *name == key)
            return eq == std::string_view::npos ? std::string()
                                                : percent_decode(pair.substr(eq + 1), true);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::optional<std::string_view> cookie_value(std::string_view cookie_header,
                                             std::string_view name) {
    // Pairs are split on ";" and trimmed, with no decoding. The first match is returned as a view
    // into cookie_header, and pairs without "=" are skipped.
    while (!cookie_header.empty()) {
        std::size_t semi = cookie_header.find(';');
        std::string_view pair = trim(cookie_header.substr(0, semi));
        std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == name)
            return trim(pair.substr(eq + 1));
        if (semi == std::string_view::npos) break;
        cookie_header.remove_prefix(semi + 1);
    }
    return std::nullopt;
}

bool same_secret(std::string_view a, std::string_view b) {
    // A length mismatch sets diff from the start, and the shorter side is padded with zeros, so
    // "ab" against "abc" still walks three bytes and then fails.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

// Any status not listed gets the generic reason "Error".
std::string_view status_reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 421:
            return "Misdirected Request";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

std::string http_response(int status, std::string_view content_type, std::string_view body,
                          const std::vector<std::string>& extra_headers) {
    std::string out =
        "HTTP/1.1 " + std::to_string(status) + " " + std::string(status_reason(status)) + "\r\n";
    // Each extra header is a full "Name: value" line given without its CRLF, and goes before the
    // fixed headers.
    for (const std::string& line : extra_headers) out += line + "\r\n";
    out += "Content-Type: " + std::string(content_type) + "\r\n";
    // The length is the body's byte count, and "Connection: close" means one response per
    // connection.
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out +=
        "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

}  // namespace korvex::testhost
