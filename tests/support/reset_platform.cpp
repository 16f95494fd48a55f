/*
 * Puts the platform records back to their starting state, by their own reset functions or by
 * assigning a newly built record, which also drops a locale seam, fixed clock or time zone set by
 * a test.
 */
#include "tests/support/reset_layers.h"

#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/drives.h"
#include "platform/find.h"
#include "platform/folder_cache.h"
#include "platform/host_calls.h"
#include "platform/host_files.h"
#include "platform/interrupt_cleanup.h"
#include "platform/locale.h"
#include "platform/message_box.h"

namespace qvtest {

void ResetPlatformLayer() {
  qv::HostCallsReset();
  qv::DrivesReset();
  qv::FolderCacheReset();
  qv::HostFilesReset();
  qv::InterruptCleanupReset();
  qv::ResetMessageBoxState();
  qv::Locale = qv::LocaleState{};
  qv::CodePageReset();
  qv::Clock = qv::ClockState{};
  qv::findState = qv::FindState{};
}

}  // namespace qvtest
