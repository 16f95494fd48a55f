/*
 * Checks what PlatformStartProcess does to standard descriptors and SIGPIPE, in forked children so
 * that the test runner keeps its own.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace {

// Runs body in a child process; its exit status is the result.
int InChild(int (*body)()) {
  pid_t child = ::fork();
  // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent, which
  // could print its output twice.
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ProcessTest, ClosedStandardDescriptorsGoToDevNull) {
  // The codes 1 to 4 tell which check failed.
  int result = InChild([]() {
    ::close(0);
    ::close(2);
    PlatformStartProcess();
    struct stat in, err, null;
    if (::stat("/dev/null", &null) != 0 || ::fstat(0, &in) != 0 || ::fstat(2, &err) != 0) return 1;
    if (in.st_rdev != null.st_rdev || err.st_rdev != null.st_rdev) return 2;
    if ((::fcntl(0, F_GETFL) & O_ACCMODE) != O_RDONLY) return 3;
    if ((::fcntl(2, F_GETFL) & O_ACCMODE) != O_WRONLY) return 4;
    return 0;
  });
  EXPECT_EQ(result, 0);
}

TEST(ProcessTest, SigpipeEndsTheProgramQuietly) {
  int result = InChild([]() {
    ::signal(SIGPIPE, SIG_IGN);
    // Must undo the SIG_IGN above; otherwise the write would merely fail with EPIPE and the child
    // would return 0.
    PlatformStartProcess();
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    ::close(fds[0]);
    (void)!::write(fds[1], "x", 1);
    return 0;  // not reached: the write ends the process
  });
  EXPECT_EQ(result, 128 + SIGPIPE);
}

}  // namespace
}  // namespace qv
