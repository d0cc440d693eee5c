/*
 * Turns the found update into the summary that update_check answers, and writes that summary and
 * download progress as JSON for the page. An absent date or total becomes JSON null; absent notes
 * become an empty string.
 */
#include "update/pending.h"

namespace korvex::update {

UpdateSummary summary_of(const Update& update) {
    return {update.version, update.current_version, update.notes.value_or(""), update.date};
}

nlohmann::ordered_json to_json(const UpdateSummary& summary) {
    nlohmann::ordered_json j;
    j["version"] = summary.version;
    j["current"] = summary.current;
    j["notes"] = summary.notes;
    j["date"] = summary.date ? nlohmann::ordered_json(*summary.date) : nullptr;
    return j;
}

nlohmann::ordered_json to_json(const Progress& progress) {
    nlohmann::ordered_json j;
    j["done"] = progress.done;
    j["total"] = progress.total ? nlohmann::ordered_json(*progress.total) : nullptr;
    return j;
}

}  // namespace korvex::update
