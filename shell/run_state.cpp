#include "shell/run_state.h"

namespace qv {

RunState Run;

void ResetRunState() { Run = RunState{}; }

void SetInitialRunState() {
  Run.logMode = LogMode::kNone;
  Run.sizeLimit = kNoSizeLimit;
  Run.atLeastSize = kDefaultAtLeastSize;
  Run.promptForMore = false;
  Run.queryOverwrite = false;
  Run.makeFolders = false;
  Run.relativePaths = false;
  Run.iniUpdates = false;
  Run.versionNumber = 0;
}

}  // namespace qv
