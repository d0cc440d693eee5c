/*
 * Tests the help texts and tab summaries that are built from a tab's state. action_help_text reads
 * only a snapshot made by build_snapshot, so the table test builds each state on a bare
 * TabService, with a worker that has already finished standing in for a running tab. tooltip_for
 * and resumo_abas go through AppState. The summary test also shows that a tab whose mutex another
 * thread holds is left out of the list rather than waited for.
 */
#include "lib/tab_info_commands.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "service/tab_run.h"

namespace korvex {
namespace {

// One row of the help table: the action id, the three state inputs that can change its text, and
// the expected text.
struct HelpCase {
    const char* id;
    bool running;
    bool wheel;
    bool importado;
    const char* text;
};

// Help texts as they stand for every state that changes them.
TEST(ActionHelp, TextAndReasonByActionAndState) {
    // Reasons are appended to the base text. " Pare o cálculo primeiro (F5)." marks a running tab
    // and " Gere um fechamento primeiro (F9 ou F8)." marks a missing wheel. importado switches
    // run_rule and run_full to their imported-matrix texts. Unknown ids, including "Stop" in
    // another case and the empty id, give "".
    const HelpCase cases[] = {
        {"run_rule", false, false, false,
         "Gera o fechamento com a regra original. Rápido, termina sozinho."},
        {"run_rule", true, true, true,
         "Regra do Olvadra sobre a matriz importada: tira os jogos que sobram sem perder a "
         "garantia. Pare o cálculo primeiro (F5)."},
        {"run_full", false, true, true,
         "Regra do Olvadra sobre a matriz importada e depois annealing, até o limite de tempo."},
        {"run_full", true, false, false,
         "Regra do Olvadra e depois annealing para tirar mais jogos, até o limite de tempo. Pare "
         "o cálculo primeiro (F5)."},
        {"stop", false, true, false,
         "Interrompe e fica com o melhor fechamento válido encontrado. Nenhum cálculo rodando."},
        {"stop", true, false, false,
         "Interrompe e fica com o melhor fechamento válido encontrado."},
        {"continue_run", false, true, false, "Roda mais annealing a partir do fechamento atual."},
        {"continue_run", true, true, false,
         "Roda mais annealing a partir do fechamento atual. Pare o cálculo primeiro (F5)."},
        {"continue_run", false, false, false,
         "Roda mais annealing a partir do fechamento atual. Gere um fechamento primeiro (F9 ou "
         "F8)."},
        {"table", true, false, false, "Mostra os jogos do fechamento."},
        {"hits", false, false, false,
         "Mostra o melhor acerto garantido para cada formação. Gere um fechamento primeiro (F9 "
         "ou F8)."},
        {"hits", true, true, false, "Mostra o melhor acerto garantido para cada formação."},
        {"export", false, false, false,
         "Grava os jogos em TXT ou CSV. Gere um fechamento primeiro (F9 ou F8)."},
        {"mark", false, false, false,
         "Guarda uma cópia do fechamento atual. Gere um fechamento primeiro (F9 ou F8)."},
        {"mark", true, true, false, "Guarda uma cópia do fechamento atual."},
        {"clear", false, false, false,
         "Apaga o fechamento atual e o fechamento marcado. Gere um fechamento primeiro (F9 ou "
         "F8)."},
        {"clear", true, true, false,
         "Apaga o fechamento atual e o fechamento marcado. Pare o cálculo primeiro (F5)."},
        {"clear", false, true, false, "Apaga o fechamento atual e o fechamento marcado."},
        {"params", true, false, false,
         "Define Dezenas, Por jogo, Garantia e Condição. Pare o cálculo primeiro (F5)."},
        {"options", true, false, false,
         "Parada automática, limite de tempo, aviso ao limpar e semente. Pare o cálculo primeiro "
         "(F5)."},
        {"options", false, false, false,
         "Parada automática, limite de tempo, aviso ao limpar e semente."},
        {"keys", true, false, false, "Lista de atalhos."},
        {"about", true, false, false, "Sobre o Korvex."},
        {"new_tab", false, false, false, ""},
        {"Stop", false, false, false, ""},
        {"", false, false, false, ""},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " running=" << c.running);
        TabService tab = default_tab_service();
        // The wheel is a single six-number game.
        if (c.wheel) tab.wheel = {0b111111};
        tab.importado = c.importado;
        if (c.running) {
            // The thread does nothing and ends at once. The expected texts show that the tab
            // counts as running while a worker is present.
            tab.worker = TabWorker{std::thread([] {}), std::make_shared<std::atomic<bool>>(true)};
        }
        EXPECT_EQ(action_help_text(build_snapshot(tab), c.id), c.text);
        // The thread must be joined before the worker is dropped, because destroying a joinable
        // std::thread calls std::terminate.
        if (c.running) tab.worker->thread.join();
        tab.worker.reset();
    }
}

// The restore text carries the marked count, with "1 jogo" for one and "jogos" for 0 or 42. The
// swap text carries prev_params as v/k/t/m.
TEST(ActionHelp, RestoreAndSwapTextsCarryTheirValues) {
    TabService tab = default_tab_service();
    EXPECT_EQ(action_help_text(build_snapshot(tab), "restore"),
              "Volta para o fechamento guardado em Marcar (0 jogos). Nada foi marcado ainda "
              "(Alt+M).");
    tab.marked = std::vector<GameMask>(1, 0b111111);
    EXPECT_EQ(action_help_text(build_snapshot(tab), "restore"),
              "Volta para o fechamento guardado em Marcar (1 jogo).");
    tab.marked = std::vector<GameMask>(42, 0b111111);
    EXPECT_EQ(action_help_text(build_snapshot(tab), "restore"),
              "Volta para o fechamento guardado em Marcar (42 jogos).");

    EXPECT_EQ(action_help_text(build_snapshot(tab), "swap_params"), "Nenhum parâmetro anterior.");
    tab.prev_params = tab.params;  // equal: disabled, but idle adds no reason
    EXPECT_EQ(action_help_text(build_snapshot(tab), "swap_params"), "Volta para 15/6/4/5");
    tab.prev_params = ParamsDto{60, 10, 3, 4};
    EXPECT_EQ(action_help_text(build_snapshot(tab), "swap_params"), "Volta para 60/10/3/4");

    // With a worker present, both texts gain the running reason. For swap the reason follows the
    // parameters after just a space.
    tab.worker = TabWorker{std::thread([] {}), std::make_shared<std::atomic<bool>>(true)};
    EXPECT_EQ(action_help_text(build_snapshot(tab), "restore"),
              "Volta para o fechamento guardado em Marcar (42 jogos). Pare o cálculo primeiro "
              "(F5).");
    EXPECT_EQ(action_help_text(build_snapshot(tab), "swap_params"),
              "Volta para 60/10/3/4 Pare o cálculo primeiro (F5).");
    tab.worker->thread.join();
    tab.worker.reset();
}

// Same release flag as the command tests, set in TearDown so a held worker can leave its loop.
struct TabInfoCommands : ::testing::Test {
    AppState state;
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    void TearDown() override { *release = true; }
};

TEST_F(TabInfoCommands, TooltipLooksTheTabUp) {
    const u32 aba = register_aba(state, default_tab_service());
    EXPECT_EQ(tooltip_for(state, aba, "mark").value(),
              "Guarda uma cópia do fechamento atual. Gere um fechamento primeiro (F9 ou F8).");
    // aba + 1 was never registered, so the lookup fails with the closed-tab text.
    const auto closed = tooltip_for(state, aba + 1, "mark");
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), "Esta aba já foi fechada.");
}

TEST_F(TabInfoCommands, SummariesLeaveOutATabHeldElsewhere) {
    const u32 a = register_aba(state, default_tab_service());
    TabService with_wheel = default_tab_service();
    with_wheel.wheel = std::vector<GameMask>(30, 0b111111);
    const u32 b = register_aba(state, std::move(with_wheel));

    auto release_flag = release;
    // The worker publishes nothing and polls until the flag is set or a stop is requested, so tab
    // b stays running for the rest of the test.
    ASSERT_TRUE(start_with(state, b, RunMode::Full, [release_flag](RunRequest request) {
        while (!*release_flag && !request.shared->stop_requested) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }));
    std::vector<TabSummary> all = resumo_abas(state);
    ASSERT_EQ(all.size(), 2u);
    for (const TabSummary& s : all) {
        if (s.aba != b) continue;
        // Running, but the engine has not published yet.
        EXPECT_TRUE(s.running);
        EXPECT_EQ(s.phase, "Preparando");
        // Before anything is published, total and wheel_len come from the 30-game wheel the tab
        // already had.
        EXPECT_EQ(s.total, 30u);
        EXPECT_EQ(s.wheel_len, 30u);
        EXPECT_EQ(s.memory_bytes, 42042u);
    }

    // The handle keeps tab a's record reachable while its mutex is locked below.
    TabHandle held = get_aba(state, a).value();
    {
        std::lock_guard lock(held->mutex);
        std::vector<TabSummary> seen;
        // resumo_abas runs on another thread because this thread already owns a's mutex, and
        // locking a std::mutex it already owns is undefined. That call skips a instead of
        // blocking.
        std::thread other([&] { seen = resumo_abas(state); });
        other.join();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].aba, b);
    }
    // Once the lock is released, tab a appears in the summary again.
    EXPECT_EQ(resumo_abas(state).size(), 2u);
}

}  // namespace
}  // namespace korvex
