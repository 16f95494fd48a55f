/*
 * Unlinks a list of files when SIGINT, SIGTERM or SIGHUP stops the program, then lets the signal
 * end it. Adding the first path installs the handler; the list holds resolved host paths and
 * changes only between a hold and a release of these signals.
 */
#include "platform/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "platform/drives.h"

namespace qv {

InterruptCleanup interruptCleanup;

void InterruptCleanupReset() {
  PlatformHoldInterrupts();
  interruptCleanup.hostPaths.clear();
  PlatformReleaseInterrupts();
}

namespace {

constexpr int kStoppingSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t StoppingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStoppingSignals) sigaddset(&set, signal);
  return set;
}

// The list is changed only with these signals blocked, so the handler never
// sees it half-changed.
void RemoveAndStop(int signal) {
  // The paths were resolved when listed, so the handler needs only unlink, which may be called
  // from a signal handler.
  for (const std::string& path : interruptCleanup.hostPaths) ::unlink(path.c_str());
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);  // delivered as the handler returns
}

void Install() {
  if (interruptCleanup.installed) return;
  for (int signal : kStoppingSignals) {
    struct sigaction old {};
    ::sigaction(signal, nullptr, &old);
    // A signal the program was started to ignore stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveAndStop;
    // The other stopping signals wait too, so a second one cannot break into the removal.
    action.sa_mask = StoppingSet();
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
  }
  interruptCleanup.installed = true;
}

}  // namespace

void PlatformHoldInterrupts() {
  // Holds nest: after two holds, the first release leaves the signals blocked and the second
  // unblocks them.
  if (interruptCleanup.held++ > 0) return;
  const sigset_t set = StoppingSet();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void PlatformReleaseInterrupts() {
  // A release without a hold does nothing, so the count never drops below zero.
  if (interruptCleanup.held == 0 || --interruptCleanup.held > 0) return;
  const sigset_t set = StoppingSet();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void PlatformRemoveOnInterrupt(const std::string& path) {
  HostPath host;
  if (PlatformResolvePath(path, host) != 0) return;
  PlatformHoldInterrupts();
  Install();
  interruptCleanup.hostPaths.push_back(host.path);
  PlatformReleaseInterrupts();
}

void PlatformKeepOnInterrupt(const std::string& path) {
  HostPath host;
  if (PlatformResolvePath(path, host) != 0) return;
  PlatformHoldInterrupts();
  std::vector<std::string>& paths = interruptCleanup.hostPaths;
  // Drops every equal entry, so a path listed twice is kept after one call.
  paths.erase(std::remove(paths.begin(), paths.end(), host.path), paths.end());
  PlatformReleaseInterrupts();
}

}  // namespace qv
