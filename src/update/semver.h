// Release versions (semantic versions) and their order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.h"

namespace korvex::update {

struct Version {
    u64 major = 0;
    u64 minor = 0;
    u64 patch = 0;
    std::vector<std::string> pre;  // pre-release identifiers; build metadata is dropped
};

// MAJOR.MINOR.PATCH[-PRE][+BUILD]; nothing for any other text.
std::optional<Version> parse_version(std::string_view text);

// Precedence: negative, zero or positive as a is older than, level with or newer than b.
int compare_versions(const Version& a, const Version& b);

}  // namespace korvex::update
