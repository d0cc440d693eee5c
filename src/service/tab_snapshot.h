// The tab snapshot: everything the page shows of one tab, derived from its record, and
// its JSON text (sent by `snapshot` and inside "aba-terminou").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/params.h"
#include "engine/types.h"
#include "service/tab_service.h"

namespace korvex {

inline constexpr const char* kStatusRunningText = "Trabalhando... F5 para parar";
inline constexpr const char* kStatusImportedText =
    "Matriz importada · F9 reduz pela regra do Olvadra, F8 com annealing";
inline constexpr const char* kStatusIdleText = "Ins parâmetros, F9 regra Olvadra, F8 + annealing";
// Shown instead of the two idle lines when the final validation rejected the tab's wheel.
inline constexpr const char* kStatusIncompleteText =
    "Fechamento incompleto, não garante o prêmio · F9 regra Olvadra, F8 + annealing";

// The status line after a stop that left the tab's complete wheel of `games` games in place
// of the run's unfinished ones.
std::string stop_kept_wheel_text(u64 games);

// One flag per action id of the page, in the page's order.
struct EnabledActions {
    bool run_rule = false;
    bool run_full = false;
    bool stop = false;
    bool continue_run = false;
    bool table = false;
    bool hits = false;
    bool export_ = false;  // "export"
    bool mark = false;
    bool restore = false;
    bool clear = false;
    bool params = false;
    bool swap_params = false;
    bool options = false;
    friend bool operator==(const EnabledActions&, const EnabledActions&) = default;
};

enum class SuggestedAction : u8 { Stop, RunFull, None };

// "Stop", "RunFull", "None".
std::string_view suggested_action_name(SuggestedAction action);

struct TabSnapshot {
    ParamsDto params;
    std::optional<ParamsDto> prev_params;
    Preview preview;
    Options options;
    bool running = false;
    std::string phase;
    std::string mode;
    u64 total = 0;
    std::optional<u64> best;
    u64 moved = 0;
    u64 moves = 0;
    u64 deleted = 0;
    std::optional<u64> way;
    u64 uncovered = 0;
    std::optional<u64> target;
    std::optional<double> temperature;
    u64 max_total = 0;
    bool complete = false;
    bool invalid = false;
    u64 elapsed_ms = 0;
    // While the run ends at its time limit: the time until then. Absent while the limit
    // cannot end it (the engine is made, a given wheel loaded, the construction runs) or the
    // run may end on its own before it (a rule run's reduction).
    std::optional<u64> remaining_ms;
    u64 wheel_len = 0;
    u64 marked_len = 0;
    u64 wheel_gen = 0;
    bool exported = false;
    bool importado = false;
    EnabledActions enabled;
    SuggestedAction suggested = SuggestedAction::RunFull;
    std::string status;
};

// The phase text: "Preparando" while a run has not published past phase 0.
std::string phase_label(const TabService& tab);

// The game count shown: until a run has published, that of the wheel the tab holds.
u64 shown_total(const TabService& tab);

// The mode text of the last start ("" before any).
std::string_view mode_label(const std::optional<RunMode>& run_kind, bool importado);

// Call it under the tab's mutex; reads the record and, while a run prepares, the clock.
TabSnapshot build_snapshot(const TabService& tab);
// The same at the given moment of the run clock.
TabSnapshot build_snapshot(const TabService& tab, Clock::time_point now);

// The run time shown: the engine's last publish, or while a run is still preparing (it
// publishes nothing before its first stage, nor while it loads a given wheel) the time
// since the tab started it.
u64 shown_elapsed_ms(const TabService& tab, Clock::time_point now);

// {"v":…,"k":…,"t":…,"m":…}, or null.
std::string params_json(const ParamsDto& params);
std::string params_json(const std::optional<ParamsDto>& params);
// The preview with its counts written with all their digits.
std::string preview_json(const Preview& preview);
std::string options_json(const Options& options);
std::string enabled_actions_json(const EnabledActions& enabled);
// The compact JSON object of the snapshot, keys in the page's order.
std::string serialize_snapshot(const TabSnapshot& snapshot);

// The payload of "aba-terminou": {"aba":…,"snap":…}. The tab's parameters always passed
// the check, so every count of its snapshot fits a JSON value's 64-bit integer.
nlohmann::ordered_json finished_event_payload(u32 aba, const TabSnapshot& snapshot);

}  // namespace korvex
