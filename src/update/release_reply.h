// The update service's reply to a check.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "update/pending.h"
#include "update/settings.h"

namespace korvex::update {

// Reads the JSON body of a successful check: {"version", "notes" (optional), "pub_date"
// (optional, RFC 3339), "url" (https), "signature"}. Nothing when the offered version is not
// newer than the running one. Throws Failure on an unreadable reply.
std::optional<Update> read_release_reply(std::string_view body, const Settings& settings,
                                         std::vector<Header> check_headers);

}  // namespace korvex::update
