/*
 * Builds a tab's short ordered JSON summary: running, phase text, wheel size, and the exported and
 * imported flags.
 */
#include "service/snapshot_json.h"

#include <string>

namespace korvex {

nlohmann::ordered_json build_snapshot_json(const TabService& tab) {
    nlohmann::ordered_json snap;
    snap["running"] = is_running(tab);
    snap["phase"] = std::string(phase_text(tab.status.phase));
    snap["wheel_len"] = tab.wheel.size();
    snap["exported"] = tab.exported;
    snap["importado"] = tab.importado;
    return snap;
}

}  // namespace korvex
