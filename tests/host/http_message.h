// The small part of HTTP/1.1 the test host speaks: one request per connection, a head
// of bounded size, a body only with Content-Length, and answers that close the
// connection.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex::testhost {

inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;
inline constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

struct HttpRequest {
    std::string method;
    std::string path;   // percent-decoded, without the query
    std::string query;  // raw text after '?', empty when none
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::size_t content_length = 0;
    std::string body;
};

// A head that cannot be served: the status to answer and why.
struct HeadRefusal {
    int status = 400;
    std::string reason;
};

// Parses the request line and headers (the text before the blank line, CRLF or LF line
// ends). Refuses chunked bodies, bodies over kMaxBodyBytes and malformed lines.
std::pair<std::optional<HttpRequest>, HeadRefusal> parse_request_head(std::string_view head);

// The first header of that (lower-case) name, or nothing.
std::optional<std::string_view> header_value(const HttpRequest& request, std::string_view name);

// The percent-decoded value of `key` in a query string ('+' is a space), or nothing.
std::optional<std::string> query_value(std::string_view query, std::string_view key);

// The value of a cookie in a Cookie header, or nothing.
std::optional<std::string_view> cookie_value(std::string_view cookie_header, std::string_view name);

// Comparison whose time does not depend on where the texts first differ.
bool same_secret(std::string_view a, std::string_view b);

// A whole answer that ends the connection: status line, the given extra header lines
// (each "Name: value"), Content-Type, Content-Length, no caching, no sniffing.
std::string http_response(int status, std::string_view content_type, std::string_view body,
                          const std::vector<std::string>& extra_headers = {});

std::string_view status_reason(int status);

}  // namespace korvex::testhost
