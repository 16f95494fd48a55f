#include "platform/message_box.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/ascii_text.h"
#include "platform/environment.h"

namespace qv {

MessageBoxState BoxState;

namespace {

const char* AnswerWord(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::Yes: return "yes";
    case BoxAnswer::No: return "no";
    case BoxAnswer::Ok: break;
  }
  return "ok";
}

void WriteError(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to show it: the box still counts
    done += static_cast<size_t>(n);
  }
}

// A box is one line on standard error, whatever its texts hold.
std::string OneLine(std::string s) {
  for (char& c : s) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

// The n-th entry (0-based) of a comma-separated list, or nullopt past its end.
std::optional<std::string> ListEntry(const std::string& list, size_t n) {
  if (list.empty()) return std::nullopt;
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) return std::nullopt;
    start = comma + 1;
  }
  size_t comma = list.find(',', start);
  return LowerAscii(Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
}

// An answer word that does not fit the box is No (or OK).
BoxAnswer FitAnswer(const std::string& word, BoxButtons buttons) {
  if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
  return word == "yes" ? BoxAnswer::Yes : BoxAnswer::No;
}

// A line from the terminal; nullopt when there is none to ask.
std::optional<std::string> AskTerminal(BoxButtons buttons) {
  int fd = open(BoxState.terminalPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (isatty(fd)) {
    const char* hint = buttons == BoxButtons::YesNo ? " (y/n) " : " (Enter) ";
    if (write(fd, hint, std::char_traits<char>::length(hint)) < 0) { /* the answer still counts */
    }
  }
  std::string line;
  bool gotAny = false;
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    gotAny = true;
    if (c == '\n') break;
    line += c;
  }
  close(fd);
  // A terminal that ends at once gave no answer.
  if (!gotAny) return std::nullopt;
  return line;
}

}  // namespace

void ResetMessageBoxState() { BoxState = MessageBoxState(); }

BoxAnswer PlatformMessageBox(const std::string& caption, const std::string& text, BoxButtons buttons) {
  ++BoxState.boxesShown;
  std::fflush(stdout);  // the box shows in order with the console
  std::fflush(stderr);
  WriteError("BOX " + OneLine(caption) + " | " + OneLine(text));

  std::optional<BoxAnswer> answer;
  if (BoxState.seam) answer = BoxState.seam(caption, text, buttons);
  std::string list;
  if (!answer && PlatformGetEnv("QVZIP_ANSWERS", list)) {
    if (std::optional<std::string> word = ListEntry(list, BoxState.answersUsed)) {
      ++BoxState.answersUsed;
      answer = FitAnswer(*word, buttons);
    }
  } else if (!answer) {
    if (std::optional<std::string> line = AskTerminal(buttons)) {
      bool yes = !line->empty() && ((*line)[0] == 'y' || (*line)[0] == 'Y');
      answer = buttons == BoxButtons::Ok ? BoxAnswer::Ok : (yes ? BoxAnswer::Yes : BoxAnswer::No);
    }
  }

  BoxState.lastAnswered = answer.has_value();
  if (!answer) {
    WriteError("\n");
    return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
  }
  WriteError(std::string(" -> ") + AnswerWord(*answer) + "\n");
  return *answer;
}

bool PlatformBoxWasAnswered() { return BoxState.lastAnswered; }

}  // namespace qv
