#include "tests/support/reset_layers.h"

#include "files/fs.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/drives.h"
#include "platform/find.h"
#include "platform/host_calls.h"
#include "platform/host_files.h"
#include "platform/interrupt_cleanup.h"
#include "platform/locale.h"
#include "platform/message_box.h"
#include "platform/name_case.h"

namespace qvtest {

void ResetBaseLayers() {
  qv::HostCallsReset();
  qv::DrivesReset();
  qv::NameCaseReset();
  qv::HostFilesReset();
  qv::InterruptCleanupReset();
  qv::ResetMessageBoxState();
  qv::Locale = qv::LocaleState{};
  qv::CodePageReset();
  qv::Clock = qv::ClockState{};
  qv::findState = qv::FindState{};
  qv::FsLastError = 0;
}

}  // namespace qvtest
