// Files written under temporary names are removed when the program is
// stopped by Ctrl-C, SIGTERM or SIGHUP; the signal then ends the program
// as it would have without them. Only a SIGKILL or a power loss leaves one.
#pragma once

#include <string>
#include <vector>

namespace qv {

struct InterruptCleanup {
  std::vector<std::string> hostPaths;  // removed on a stopping signal
  bool installed = false;              // the handlers are in place
  int held = 0;                        // depth of PlatformHoldInterrupts
};
extern InterruptCleanup interruptCleanup;
// Forgets every path (tests); the handlers stay.
void InterruptCleanupReset();

// The file at path (a program path) is removed on a stopping signal.
void PlatformRemoveOnInterrupt(const std::string& path);
// No longer: it has been renamed or removed.
void PlatformKeepOnInterrupt(const std::string& path);
// While held, a stopping signal waits; it is acted on at the last release.
void PlatformHoldInterrupts();
void PlatformReleaseInterrupts();

}  // namespace qv
