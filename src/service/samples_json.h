// A tab's progress samples as the JSON array the page's charts read.
#pragma once

#include <string>
#include <vector>

#include "service/tab_service.h"

namespace korvex {

// [{"t_ms":…,"total":…,"best":…|null,"uncovered":…}, …], oldest first.
std::string samples_json(const std::vector<Sample>& samples);

}  // namespace korvex
