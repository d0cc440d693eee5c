/*
 * Answers the page's questions about actions and tabs. `help_for` maps an action id and a tab
 * snapshot to a help text, the action's enabled flag and the reason it may be off, and
 * `action_help_text` joins them into one line. `tooltip_for` looks the tab up, builds the snapshot
 * under the tab's lock, and hands it to that same path. `resumo_abas` works on a copy of the tab
 * list and asks for one summary per tab.
 */
#include "lib/tab_info_commands.h"

#include <mutex>
#include <optional>

#include "service/count_text.h"

namespace korvex {

namespace {

constexpr std::string_view kStopFirst = "Pare o cálculo primeiro (F5).";
constexpr std::string_view kGenerateFirst = "Gere um fechamento primeiro (F9 ou F8).";

// One action's help before it is joined: `reason` is appended only when `enabled` holds false.
struct Help {
    std::string text;
    // Whether the action is enabled, and the reason appended when it is not; actions
    // that are always available leave `enabled` empty.
    std::optional<bool> enabled;
    std::string_view reason;
};

// An id not matched below yields an empty Help: empty text, no enabled flag, no reason.
Help help_for(const TabSnapshot& s, std::string_view id) {
    const EnabledActions& e = s.enabled;
    const bool running = s.running;
    if (id == "run_rule") {
        return {s.importado ? "Regra do Olvadra sobre a matriz importada: tira os jogos que "
                              "sobram sem perder a garantia."
                            : "Gera o fechamento com a regra original. Rápido, termina sozinho.",
                e.run_rule, kStopFirst};
    }
    if (id == "run_full") {
        return {s.importado ? "Regra do Olvadra sobre a matriz importada e depois annealing, "
                              "até o limite de tempo."
                            : "Regra do Olvadra e depois annealing para tirar mais jogos, até o "
                              "limite de tempo.",
                e.run_full, kStopFirst};
    }
    if (id == "stop") {
        return {"Interrompe e fica com o melhor fechamento válido encontrado.", e.stop,
                "Nenhum cálculo rodando."};
    }
    // The reason depends on why continuing is off: during a run it asks to stop first; idle, it
    // asks for a wheel first.
    if (id == "continue_run") {
        return {"Roda mais annealing a partir do fechamento atual.", e.continue_run,
                running ? kStopFirst : kGenerateFirst};
    }
    if (id == "table") return {"Mostra os jogos do fechamento.", std::nullopt, {}};
    if (id == "hits") {
        return {"Mostra o melhor acerto garantido para cada formação.", e.hits, kGenerateFirst};
    }
    if (id == "export") return {"Grava os jogos em TXT ou CSV.", e.export_, kGenerateFirst};
    if (id == "mark") return {"Guarda uma cópia do fechamento atual.", e.mark, kGenerateFirst};
    // The marked count is read from the snapshot, so the text reflects the marked wheel at the
    // time the snapshot was built.
    if (id == "restore") {
        return {"Volta para o fechamento guardado em Marcar (" +
                    count_text(s.marked_len, "jogo", "jogos") + ").",
                e.restore, running ? kStopFirst : "Nada foi marcado ainda (Alt+M)."};
    }
    if (id == "clear") {
        return {"Apaga o fechamento atual e o fechamento marcado.", e.clear,
                running ? kStopFirst : kGenerateFirst};
    }
    if (id == "params") {
        return {"Define Dezenas, Por jogo, Garantia e Condição.", e.params, kStopFirst};
    }
    if (id == "swap_params") {
        // With previous parameters v=25, k=15, t=14, m=15, the text becomes "Volta para
        // 25/15/14/15"; without them it stays this message.
        std::string text = "Nenhum parâmetro anterior.";
        if (const auto& p = s.prev_params) {
            text = "Volta para " + std::to_string(p->v) + "/" + std::to_string(p->k) + "/" +
                   std::to_string(p->t) + "/" + std::to_string(p->m);
        }
        // Idle, the text alone already says why nothing can be swapped.
        return {std::move(text), e.swap_params, running ? kStopFirst : std::string_view{}};
    }
    if (id == "options") {
        return {"Parada automática, limite de tempo, aviso ao limpar e semente.", e.options,
                kStopFirst};
    }
    if (id == "keys") return {"Lista de atalhos.", std::nullopt, {}};
    if (id == "about") return {"Sobre o Korvex.", std::nullopt, {}};
    return {};
}

}  // namespace

std::string action_help_text(const TabSnapshot& snap, std::string_view id) {
    Help help = help_for(snap, id);
    // An optional compared with false is true only when it holds false, so actions that are always
    // available (nullopt) never get a reason. An empty reason, as `swap_params` gives when idle,
    // adds no trailing space.
    if (help.enabled == false && !help.reason.empty()) {
        help.text += ' ';
        help.text += help.reason;
    }
    return std::move(help.text);
}

CmdResult<std::string> tooltip_for(AppState& state, u32 aba, std::string_view id) {
    CmdResult<TabHandle> handle = get_aba(state, aba);
    if (!handle) return cmd_error(handle.error());
    // The lock stays held while the snapshot is built, so the help text reads one consistent state
    // of the tab.
    std::lock_guard lock((*handle)->mutex);
    return action_help_text(build_snapshot((*handle)->tab), id);
}

std::vector<TabSummary> resumo_abas(AppState& state) {
    // Declared first: a tab closed meanwhile may lose its last reference here, and its
    // teardown must run after every summary's lock is gone.
    const std::vector<std::pair<u32, TabHandle>> tabs = collect_abas(state);
    std::vector<TabSummary> out;
    out.reserve(tabs.size());
    for (const auto& [id, handle] : tabs) {
        // Tabs for which `summarize_tab` gives nothing are skipped, so the list can be shorter
        // than `tabs`.
        if (auto summary = summarize_tab(id, handle)) out.push_back(std::move(*summary));
    }
    return out;
}

}  // namespace korvex
