// The update server's release list, one page at a time. The page cannot reach the server
// itself (its origin is the program's own scheme), so native code fetches the pages for it
// over the updater's HTTPS client, with its time-outs and size cap.
#pragma once

#include "engine/types.h"
#include "update/commands.h"
#include "update/settings.h"

namespace korvex::update {

// Pages beyond this are refused, so a server that always answers "more" cannot keep the
// page asking forever.
inline constexpr u32 kMaxReleasePages = 20;

// The release list's address for a page: the update endpoint's origin, then
// "/v1/releases/{target}-{arch}?page={page}".
std::string releases_url(const Settings& settings, u32 page);

// GETs one page and answers it as {"items": [{"version", "pub_date", "notes"}], "has_more"}
// with only those fields: `version` a text, `pub_date` whole seconds since 1970 (0 when
// absent), `notes` an object of language code to lists of note lines (texts only). A
// status outside 2xx fails with its number as the text; an unreadable body, a page past
// the limit or a network failure fail with a message.
Answer update_releases(u32 page, const Settings& settings = build_settings());

}  // namespace korvex::update
