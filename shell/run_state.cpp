/*
 * Holds the run's one settings record and restores its defaults.
 */
#include "shell/run_state.h"

namespace qv {

RunState Run;

void ResetRunState() { Run = RunState{}; }

}  // namespace qv
