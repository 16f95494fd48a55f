#include "platform/terminal_secret.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace qv {

namespace {

// The signal that ended a prompt; set by the handler below, read once the
// echo is back, then raised again. Reset by every prompt.
volatile sig_atomic_t promptSignal = 0;

void NotePromptSignal(int signal) { promptSignal = signal; }

constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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
    if (n < 0 && errno == EINTR && promptSignal == 0) continue;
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
  // Ctrl-C at the prompt must not leave the terminal without echo: the
  // signal ends the read, the echo comes back, then the signal does its work.
  promptSignal = 0;
  struct sigaction note {};
  note.sa_handler = NotePromptSignal;
  sigemptyset(&note.sa_mask);
  struct sigaction before[std::size(kPromptSignals)];
  for (size_t i = 0; i < std::size(kPromptSignals); ++i) sigaction(kPromptSignals[i], &note, &before[i]);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
  quiet.c_lflag |= ECHONL;
  tcsetattr(fd, TCSAFLUSH, &quiet);
  WriteAll(fd, prompt);
  ReadLine(fd, answer);
  tcsetattr(fd, TCSAFLUSH, &saved);
  close(fd);
  for (size_t i = 0; i < std::size(kPromptSignals); ++i) sigaction(kPromptSignals[i], &before[i], nullptr);
  if (promptSignal != 0) {
    answer.Clear();
    raise(promptSignal);
  }
  return true;
}

}  // namespace qv
