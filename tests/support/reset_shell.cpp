#include "tests/support/reset_layers.h"

#include "config/error_text.h"
#include "files/listing_format.h"
#include "shell/command_loop.h"
#include "shell/console.h"
#include "shell/error_report.h"
#include "shell/line_reader.h"
#include "shell/log_file.h"
#include "shell/run_state.h"

namespace qvtest {

void ResetShellLayers() {
  // Closing the log detaches it from the console, clears the run state's
  // flag and flushes through the host-call table: it goes before all three.
  qv::CloseLog();
  qv::LogFile = qv::LogFileState{};
  qv::ResetRunState();
  qv::Reader = qv::LineReader{};
  qv::Loop = qv::CommandLoopState{};
  qv::ResetConsole();
  qv::ErrorReport = qv::ErrorReportState{};
  qv::ResetListingFormat();
  qv::ErrorTextConfig = qv::ErrorTextState{};
  ResetBaseLayers();
}

}  // namespace qvtest
