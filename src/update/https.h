// The updater's HTTPS client: GET only, https only (redirects included), the peer's
// certificate checked, time-outs and a size cap on every response.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/pending.h"
#include "update/settings.h"

namespace korvex::update {

struct HttpsGet {
    std::string url;
    std::vector<Header> headers;  // names and values free of control characters
    std::chrono::milliseconds timeout{0};
    u64 max_bytes = 0;
};

// Receives each piece of a successful (2xx) response's body as it arrives, with the length
// the response declared (nothing when it declared none).
using PieceSink = std::function<void(std::string_view piece, std::optional<u64> declared)>;

// Blocks until the response has ended and answers its final status. A response whose status
// is not 2xx delivers no piece. Throws Failure on a refused address, a network, TLS or
// time-out failure, and on a body larger than max_bytes.
long https_get(const Settings& settings, const HttpsGet& request, const PieceSink& on_piece);

}  // namespace korvex::update
