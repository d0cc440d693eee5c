/*
 * Writes a tab's progress samples as one JSON array text, an object per sample in vector order.
 */
#include "service/samples_json.h"

#include "service/json_text.h"

namespace korvex {

std::string samples_json(const std::vector<Sample>& samples) {
    std::string out = "[";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        JsonObject o;
        json_member(o, "t_ms", json_u64(s.t_ms));
        json_member(o, "total", json_u64(s.total));
        json_member(o, "best", json_opt_u64(s.best));
        json_member(o, "uncovered", json_u64(s.uncovered));
        // Commas go only between objects, so no samples gives "[]".
        if (i) out += ',';
        out += json_close(std::move(o));
    }
    return out + "]";
}

}  // namespace korvex
