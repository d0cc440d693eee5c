// HTTP status codes as text for messages.
#pragma once

#include <string>

namespace korvex::update {

// The code and its standard reason phrase ("404 Not Found"), or "<unknown status code>" in
// place of the phrase for codes that have none.
std::string status_text(long code);

}  // namespace korvex::update
