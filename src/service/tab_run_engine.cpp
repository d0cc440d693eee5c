// Kept apart from the rest of the start command so that code built without the engine's
// run (tests with their own worker body) does not need it.
#include "service/tab_run.h"

namespace korvex {

CmdResult<Unit> start(AppState& state, u32 aba, RunMode mode) {
    return start_with(state, aba, mode, run_engine);
}

}  // namespace korvex
