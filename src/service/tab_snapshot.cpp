#include "service/tab_snapshot.h"

#include <algorithm>

#include "service/count_text.h"
#include "service/json_text.h"
#include "service/matriz_check.h"

namespace korvex {

std::string_view suggested_action_name(SuggestedAction action) {
    switch (action) {
        case SuggestedAction::Stop:
            return "Stop";
        case SuggestedAction::RunFull:
            return "RunFull";
        case SuggestedAction::None:
            return "None";
    }
    internal_error("ação sugerida desconhecida");
}

std::string stop_kept_wheel_text(u64 games) {
    return "Parado antes de completar: ficou o fechamento anterior (" + group_thousands(games) +
           " " + std::string(noun_for(games, "jogo", "jogos")) + ").";
}

std::string phase_label(const TabService& tab) {
    if (is_running(tab) && tab.status.phase == Phase::Inicio) return "Preparando";
    return std::string(phase_text(tab.status.phase));
}

u64 shown_total(const TabService& tab) {
    if (is_running(tab) && tab.status.phase != Phase::Inicio) return tab.status.total;
    return tab.wheel.size();
}

std::string_view mode_label(const std::optional<RunMode>& run_kind, bool importado) {
    if (!run_kind) return "";
    switch (*run_kind) {
        case RunMode::Rule:
            return importado ? "Regra sobre a matriz" : "Regra do Olvadra";
        case RunMode::Full:
            return importado ? "Matriz + annealing" : "Regra + annealing";
        case RunMode::Continue:
            return "Continuar";
    }
    internal_error("modo de execução desconhecido");
}

namespace {

EnabledActions enabled_actions(bool running, u64 wheel_len, u64 marked_len, const ParamsDto& params,
                               const std::optional<ParamsDto>& prev) {
    const bool has_wheel = wheel_len > 0;
    EnabledActions e;
    e.run_rule = !running;
    e.run_full = !running;
    e.stop = running;
    e.continue_run = !running && has_wheel;
    e.table = true;
    e.hits = has_wheel;
    e.export_ = has_wheel;
    e.mark = has_wheel;
    e.restore = !running && marked_len > 0;
    e.clear = !running && (has_wheel || marked_len > 0);
    e.params = !running;
    e.swap_params = !running && prev.has_value() && !(*prev == params);
    e.options = !running;
    return e;
}

// time_limit_secs is taken as the page sends it, so its milliseconds may not fit.
u64 remaining_ms(u64 limit_secs, u64 elapsed_ms) {
    const u128 limit_ms = static_cast<u128>(limit_secs) * 1000;
    if (limit_ms <= elapsed_ms) return 0;
    const u128 left = limit_ms - elapsed_ms;
    return left > kU64Max ? kU64Max : static_cast<u64>(left);
}

// Whether the run now in progress ends at its time limit, so that the time left is when it
// ends. The limit counts from the start but acts only in the stages that look at it: the
// making of the engine, the load of a given wheel and the construction go on past it, and
// the run ends soon after them once the limit has passed. A rule run's reduction mostly ends
// on its own before the limit, and the validation ends the run whatever the time.
bool ends_at_the_limit(const TabService& tab, u64 elapsed_ms) {
    const bool limit_passed = static_cast<u128>(tab.options.time_limit_secs) * 1000 <= elapsed_ms;
    switch (tab.status.phase) {
        case Phase::Reduzindo:
            return tab.run_kind != RunMode::Rule || limit_passed;
        case Phase::Annealing:
            // A one-game wheel cannot shrink: the annealing ends at once.
            return tab.status.best != 1 || limit_passed;
        case Phase::Validando:
            return limit_passed;
        default:
            return false;
    }
}

}  // namespace

u64 shown_elapsed_ms(const TabService& tab, Clock::time_point now) {
    const u64 published = duration_ms(tab.status.elapsed);
    if (!is_running(tab) || tab.status.phase != Phase::Inicio || !tab.run_started) {
        return published;
    }
    return std::max(published, duration_ms(duration_between(*tab.run_started, now)));
}

TabSnapshot build_snapshot(const TabService& tab) {
    return build_snapshot(tab, Clock::now());
}

TabSnapshot build_snapshot(const TabService& tab, Clock::time_point now) {
    const RunStatus& s = tab.status;
    const bool running = is_running(tab);
    const Phase phase = s.phase;
    const u64 wheel_len = tab.wheel.size();
    const u64 marked_len = tab.marked.size();

    TabSnapshot snap;
    snap.params = tab.params;
    snap.prev_params = tab.prev_params;
    snap.preview = build_preview(tab.params);
    snap.options = tab.options;
    snap.running = running;
    snap.phase = phase_label(tab);
    snap.mode = std::string(mode_label(tab.run_kind, tab.importado));
    snap.total = shown_total(tab);
    if (s.best != 0) {
        snap.best = s.best;
    } else if (wheel_len != 0) {
        snap.best = wheel_len;
    }
    snap.moved = s.moved;
    snap.moves = s.moves;
    snap.deleted = s.deleted;
    if (running && phase == Phase::Construindo) snap.way = s.way;
    snap.uncovered = running ? s.uncovered : 0;
    if (running && phase == Phase::Annealing) {
        if (s.target != 0) snap.target = s.target;
        snap.temperature = s.temperature;
    }
    snap.max_total = s.max_total;
    // Until the run has a best of its own, `best` is the tab's wheel, and the verdict shown
    // must be that wheel's, kept at the start: the run's status has none yet.
    const std::optional<bool> validated =
        running && s.best == 0 ? tab.verdict_before_run.validated : s.validated;
    snap.invalid = validated.has_value() && !*validated;
    snap.complete = snap.best.has_value() && !snap.invalid;
    snap.elapsed_ms = shown_elapsed_ms(tab, now);
    if (running && tab.options.auto_stop) {
        // The engine publishes at its strides, on large wheels a second apart: the time left
        // counts down from the run's start on the tab's clock, which never runs behind the
        // engine's.
        const u64 run_ms =
            tab.run_started
                ? std::max(snap.elapsed_ms, duration_ms(duration_between(*tab.run_started, now)))
                : snap.elapsed_ms;
        if (ends_at_the_limit(tab, run_ms))
            snap.remaining_ms = remaining_ms(tab.options.time_limit_secs, run_ms);
    }
    snap.wheel_len = wheel_len;
    snap.marked_len = marked_len;
    snap.wheel_gen = tab.wheel_gen;
    snap.exported = tab.exported;
    snap.importado = tab.importado;
    snap.enabled = enabled_actions(running, wheel_len, marked_len, tab.params, tab.prev_params);

    // A wheel the final validation rejected is never presented as a finished result,
    // whichever phase the run ended in: the line says so and a new run is suggested.
    if (running) {
        snap.suggested = SuggestedAction::Stop;
        snap.status = kStatusRunningText;
    } else if (tab.stop_kept_wheel_gen == tab.wheel_gen) {
        snap.suggested = SuggestedAction::None;
        snap.status = stop_kept_wheel_text(wheel_len);
    } else if (snap.invalid) {
        snap.suggested = SuggestedAction::RunFull;
        snap.status = kStatusIncompleteText;
    } else {
        snap.suggested = wheel_len > 0 ? SuggestedAction::None : SuggestedAction::RunFull;
        snap.status = tab.importado && tab.imported_wheel_gen == tab.wheel_gen ? kStatusImportedText
                                                                               : kStatusIdleText;
    }
    return snap;
}

std::string params_json(const ParamsDto& p) {
    JsonObject o;
    json_member(o, "v", json_u64(p.v));
    json_member(o, "k", json_u64(p.k));
    json_member(o, "t", json_u64(p.t));
    json_member(o, "m", json_u64(p.m));
    return json_close(std::move(o));
}

std::string params_json(const std::optional<ParamsDto>& params) {
    return params ? params_json(*params) : "null";
}

std::string preview_json(const Preview& p) {
    JsonObject o;
    json_member(o, "valid", json_bool(p.valid));
    json_member(o, "error", p.error ? json_string(*p.error) : "null");
    json_member(o, "formations", json_u128(p.formations));
    json_member(o, "full_wheel", json_u128(p.full_wheel));
    json_member(o, "lower_bound", json_u128(p.lower_bound));
    json_member(o, "lower_bound_is_schonheim", json_bool(p.lower_bound_is_schonheim));
    json_member(o, "memory_bytes", json_u128(p.memory_bytes));
    json_member(o, "sentence", json_string(p.sentence));
    return json_close(std::move(o));
}

std::string options_json(const Options& options) {
    JsonObject o;
    json_member(o, "auto_stop", json_bool(options.auto_stop));
    json_member(o, "time_limit_secs", json_u64(options.time_limit_secs));
    json_member(o, "warn_clear", json_bool(options.warn_clear));
    json_member(o, "seed", json_u64(options.seed));
    return json_close(std::move(o));
}

std::string enabled_actions_json(const EnabledActions& e) {
    JsonObject o;
    json_member(o, "run_rule", json_bool(e.run_rule));
    json_member(o, "run_full", json_bool(e.run_full));
    json_member(o, "stop", json_bool(e.stop));
    json_member(o, "continue_run", json_bool(e.continue_run));
    json_member(o, "table", json_bool(e.table));
    json_member(o, "hits", json_bool(e.hits));
    json_member(o, "export", json_bool(e.export_));
    json_member(o, "mark", json_bool(e.mark));
    json_member(o, "restore", json_bool(e.restore));
    json_member(o, "clear", json_bool(e.clear));
    json_member(o, "params", json_bool(e.params));
    json_member(o, "swap_params", json_bool(e.swap_params));
    json_member(o, "options", json_bool(e.options));
    return json_close(std::move(o));
}

std::string serialize_snapshot(const TabSnapshot& s) {
    JsonObject o;
    json_member(o, "params", params_json(s.params));
    json_member(o, "prev_params", params_json(s.prev_params));
    json_member(o, "preview", preview_json(s.preview));
    json_member(o, "options", options_json(s.options));
    json_member(o, "running", json_bool(s.running));
    json_member(o, "phase", json_string(s.phase));
    json_member(o, "mode", json_string(s.mode));
    json_member(o, "total", json_u64(s.total));
    json_member(o, "best", json_opt_u64(s.best));
    json_member(o, "moved", json_u64(s.moved));
    json_member(o, "moves", json_u64(s.moves));
    json_member(o, "deleted", json_u64(s.deleted));
    json_member(o, "way", json_opt_u64(s.way));
    json_member(o, "uncovered", json_u64(s.uncovered));
    json_member(o, "target", json_opt_u64(s.target));
    json_member(o, "temperature", s.temperature ? json_f64(*s.temperature) : "null");
    json_member(o, "max_total", json_u64(s.max_total));
    json_member(o, "complete", json_bool(s.complete));
    json_member(o, "invalid", json_bool(s.invalid));
    json_member(o, "elapsed_ms", json_u64(s.elapsed_ms));
    json_member(o, "remaining_ms", json_opt_u64(s.remaining_ms));
    json_member(o, "wheel_len", json_u64(s.wheel_len));
    json_member(o, "marked_len", json_u64(s.marked_len));
    json_member(o, "wheel_gen", json_u64(s.wheel_gen));
    json_member(o, "exported", json_bool(s.exported));
    json_member(o, "importado", json_bool(s.importado));
    json_member(o, "enabled", enabled_actions_json(s.enabled));
    json_member(o, "suggested", json_string(suggested_action_name(s.suggested)));
    json_member(o, "status", json_string(s.status));
    return json_close(std::move(o));
}

nlohmann::ordered_json finished_event_payload(u32 aba, const TabSnapshot& snapshot) {
    nlohmann::ordered_json payload;
    payload["aba"] = aba;
    payload["snap"] = nlohmann::ordered_json::parse(serialize_snapshot(snapshot));
    return payload;
}

}  // namespace korvex
