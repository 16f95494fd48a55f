#include "platform/terminal_secret.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// One line, a byte at a time: nothing past its end is taken from the
// terminal, and no buffer but answer ever holds it.
void ReadLine(int fd, SecretText& answer) {
  char c = 0;
  for (;;) {
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    answer.Append(c);
  }
  if (!answer.empty() && answer.data()[answer.size() - 1] == '\r') answer.DropLast();
  ClearSecret(&c, sizeof c);
}

}  // namespace

bool ReadTerminalSecret(const std::string& terminalPath, const std::string& prompt, SecretText& answer) {
  answer.Clear();
  if (terminalPath.empty()) return false;
  const int fd = open(terminalPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios saved{};
  const bool isTerminal = tcgetattr(fd, &saved) == 0;
  if (!isTerminal) {
    close(fd);
    return false;
  }
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
  quiet.c_lflag |= ECHONL;
  tcsetattr(fd, TCSAFLUSH, &quiet);
  WriteAll(fd, prompt);
  ReadLine(fd, answer);
  tcsetattr(fd, TCSAFLUSH, &saved);
  close(fd);
  return true;
}

}  // namespace qv
