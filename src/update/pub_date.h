// The publication date of a release, from the service's RFC 3339 text to the page's form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvex::update {

// "2025-03-05T09:07:30Z" gives "2025-03-05 9:07:30.0 +00:00:00": the date and time in the
// offset the service gave, the fraction in up to nine digits without trailing zeros (at
// least one), the offset with seconds. Nothing when the text is no valid RFC 3339 date-time.
std::optional<std::string> format_pub_date(std::string_view rfc3339);

}  // namespace korvex::update
