// The tab snapshot as it goes out with "aba-terminou".
#pragma once

#include <nlohmann/json.hpp>

#include "service/tab_service.h"

namespace korvex {

// Called under the tab's mutex.
nlohmann::ordered_json build_snapshot_json(const TabService& tab);

}  // namespace korvex
