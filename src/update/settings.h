// The self-updater's settings. The program uses the ones fixed at build time; tests hand in
// their own endpoint, key, trusted authorities and limits.
#pragma once

#include <chrono>
#include <string>

#include "engine/types.h"

namespace korvex::update {

struct Settings {
    // An https address holding the {{target}}, {{arch}} and {{current_version}} placeholders.
    std::string endpoint;
    // Base64 of the minisign public-key file (a comment line and the key line).
    std::string public_key;
    std::string target;
    std::string arch;
    std::string current_version;
    // The executable's name in a release; its signature must name it as "file:<name>".
    std::string package_file = "korvex";
    // PEM file of the trusted certificate authorities; empty means the system's store.
    std::string ca_file;
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds check_timeout{30'000};
    // Only there to end a transfer that would otherwise never end; the stall limit below
    // is what catches a dead connection.
    std::chrono::milliseconds download_timeout{30 * 60'000};
    // A transfer that moves less than min_speed_bytes a second over this long is given up.
    std::chrono::seconds stall_timeout{30};
    u64 min_speed_bytes = 1024;
    // A response that declared its length gets that length at floor_rate_bytes a second,
    // plus floor_grace, and no more: a server that keeps just above the stall floor would
    // otherwise hold a large download for the whole transfer limit.
    u64 floor_rate_bytes = u64{16} << 10;
    std::chrono::seconds floor_grace{60};
    // Whatever a response declares (a length far too large, or none), the bytes of the last
    // rate_window must average the floor rate once floor_grace has passed: no server holds
    // a transfer for long at a trickle by declaring a length it never means to send.
    std::chrono::seconds rate_window{60};
    // A check's reply, and the body of every redirect.
    u64 max_reply_bytes = u64{64} << 10;
    u64 max_package_bytes = u64{256} << 20;
    // One page of the release list, notes in every language included.
    u64 max_release_page_bytes = u64{512} << 10;
};

// The settings this build was configured with (the KORVEX_UPDATE_* CMake variables).
Settings build_settings();

}  // namespace korvex::update
