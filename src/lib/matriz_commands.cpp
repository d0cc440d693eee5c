#include "lib/matriz_commands.h"

#include <memory>
#include <utility>

#include "engine/engine.h"
#include "engine/params.h"
#include "platform/user_dirs.h"

namespace korvex {

CmdResult<MatrizInfo> matriz_ler(const std::string& path) {
    // "~/" stands for the home folder here as on export: a path the user typed reads back
    // the file it wrote.
    auto read = read_matriz_job(expand_user_path(path));
    if (read.index() == 1) return cmd_error(std::get<1>(std::move(read)));
    return std::get<0>(std::move(read));
}

CmdResult<Unit> matriz_conferir(AppState& state, const std::string& path, const ParamsDto& p,
                                unsigned workers) {
    const LongJobScope scope(state);
    // Holding a reference keeps the record alive for the whole check.
    const std::shared_ptr<MatrixCheckProgress> progress = state.matrix_progress;
    // Before any work, so a cancel left over from an earlier check has no effect.
    progress->cancel = false;
    progress->done = 0;
    progress->total = 0;
    // After the reset: a check that the exit's cancel may have missed cancels itself.
    if (scope.exiting()) progress->cancel = true;

    auto checked = check_matriz_job(expand_user_path(path), p, *progress, workers);
    if (checked.index() == 1) return cmd_error(std::get<1>(std::move(checked)));

    CheckedMatriz matriz{path, p, std::get<0>(std::move(checked))};
    std::optional<CheckedMatriz> previous;
    {
        std::lock_guard lock(state.checked_matriz_mutex);
        previous = std::exchange(state.checked_matriz, std::move(matriz));
    }
    return Unit{};  // the previous wheel is freed outside the lock
}

Unit matriz_cancelar(AppState& state) {
    state.matrix_progress->cancel = true;
    return Unit{};
}

CmdResult<u64> matriz_adotar(AppState& state, u32 aba, const std::string& path,
                             const ParamsDto& p) {
    // One adoption consumes the checked wheel, successful or not.
    std::optional<CheckedMatriz> checked;
    {
        std::lock_guard lock(state.checked_matriz_mutex);
        checked = std::exchange(state.checked_matriz, std::nullopt);
    }
    if (!checked || checked->path != path || !(checked->params == p)) {
        return cmd_error("Confira a matriz antes de importar.");
    }

    CmdResult<TabHandle> handle = get_aba(state, aba);
    if (!handle) return cmd_error(handle.error());
    std::lock_guard lock((*handle)->mutex);
    TabService& tab = (*handle)->tab;
    if (is_running(tab)) return cmd_error("Pare o cálculo antes de importar uma matriz.");
    if (auto message = check_params(p)) return cmd_error(*std::move(message));

    if (!(tab.params == p)) {
        tab.prev_params = tab.params;
        tab.params = p;
    }
    tab.status = RunStatus{};
    tab.samples.clear();
    tab.run_kind.reset();
    tab.marked.clear();
    tab.marked_verdict = {};
    wheel_replaced(tab);
    // The games come from a file the player keeps: until the wheel changes, closing the tab
    // or leaving loses nothing, as after an export.
    tab.exported = true;

    tab.wheel = std::move(checked->jogos);
    sort_canonical(tab.wheel);
    tab.importado = true;
    tab.imported_wheel_gen = tab.wheel_gen;
    return static_cast<u64>(tab.wheel.size());
}

}  // namespace korvex
