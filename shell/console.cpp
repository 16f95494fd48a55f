/*
 * Buffers console output and passes it to the C stream in pieces, reads input a line at a time,
 * and routes log lines and messages to a file, a callback or the console. All of it works on the
 * one record Console, so a changed field there redirects later calls. Text goes through Put into
 * outputBuffer and on through WriteOut to the stream. Functions that read a line or show a box
 * flush first, so that pending text is visible before the program waits.
 */
#include "shell/console.h"

#include <cerrno>

#include "config/path_utils.h"
#include "files/typed_name.h"
#include "platform/ascii_text.h"
#include "platform/error_codes.h"
#include "platform/exception.h"
#include "platform/message_box.h"

namespace qv {

ConsoleState Console;

namespace {

std::FILE* OutputStream() { return Console.output ? Console.output : stdout; }
std::FILE* InputStream() { return Console.input ? Console.input : stdin; }

void OpenOutput() {
  // The flag is set before the hook runs, so a hook that writes to the console itself is not
  // entered a second time.
  if (Console.outputOpen) return;
  Console.outputOpen = true;
  if (Console.openHook) Console.openHook();
}

// Writes out the first `count` buffered bytes.
void WriteOut(size_t count) {
  if (count == 0) return;
  std::FILE* out = OutputStream();
  // Successful calls need not reset errno, so a stale value would otherwise be reported as the
  // cause.
  errno = 0;
  const bool written = std::fwrite(Console.outputBuffer.data(), 1, count, out) == count && std::fflush(out) == 0;
  // Dropped before the throw, so that a later flush does not send the same text again.
  Console.outputBuffer.erase(0, count);  // gone, written or not
  if (!written) {
    int32_t code = errno != 0 ? PlatformErrorCode(errno) : kIoDiskWrite;  // a short write without a cause
    std::clearerr(out);
    throw EInOutError(code, QV_HERE);
  }
}

void Put(const std::string& text, bool endLine) {
  OpenOutput();
  Console.outputBuffer += text;
  if (endLine) Console.outputBuffer += '\n';
  // Everything up to the last control character goes out now.
  size_t last = Console.outputBuffer.size();
  while (last > 0 && static_cast<unsigned char>(Console.outputBuffer[last - 1]) >= 32) --last;
  // With "ab\ncd" buffered the scan stops at last = 3: "ab" and the line end go out, "cd" stays
  // for a later control character or ConsoleFlush. Without the unsigned cast, bytes from 128 up
  // could be negative and pass for control characters.
  WriteOut(last);
}

}  // namespace

void ResetConsole() { Console = ConsoleState{}; }

void ConsoleWrite(const std::string& text) { Put(text, false); }

void ConsoleWriteLine(const std::string& text) { Put(text, true); }

void ConsoleFlush() {
  // Nothing written yet: the output stays unopened (the hook not called).
  if (Console.outputBuffer.empty()) return;
  OpenOutput();
  WriteOut(Console.outputBuffer.size());
}

std::string ConsoleReadLine() {
  ConsoleFlush();
  std::FILE* in = InputStream();
  if (std::feof(in) || std::ferror(in)) std::clearerr(in);  // reopen input that has ended
  std::string line;
  size_t length = 0;  // of the whole line, kept or not
  int last = 0;
  int c;
  while ((c = std::getc(in)) != EOF && c != '\n') {
    // Keeps one character more than the limit, so that the CR after a line of exactly 255
    // characters is still there to be removed.
    if (line.size() <= kShortStringMax) line += static_cast<char>(c);
    ++length;
    last = c;
  }
  // Characters read before a failure are discarded, whereas a last line that merely lacks its line
  // end is returned.
  if (c == EOF && std::ferror(in)) return "";  // failing input counts as ended
  // Equal counts mean nothing was skipped, so the CR is the last character kept. 255 characters
  // and a CR give 256 and 256; 300 and a CR give 301 and 256, and the cut alone shortens the line.
  if (last == '\r' && length == line.size()) line.pop_back();
  CutAtCharacter(line, kShortStringMax);
  return line;
}

std::string ConsoleAsk(const std::string& prompt) {
  ConsoleWrite(prompt);
  ConsoleFlush();
  return ConsoleReadLine();
}

std::string ConsoleAskName(const std::string& prompt) { return TypedName(ConsoleAsk(prompt)); }

void LogWrite(const std::string& text) {
  if (Console.logFile) {
    TextWrite(*Console.logFile, text);
  } else {
    ConsoleWrite(text);
  }
}

void LogWriteLine(const std::string& text) {
  if (Console.logFile) {
    TextWrite(*Console.logFile, text + "\n");
  } else {
    ConsoleWriteLine(text);
  }
}

void LogFlush() {
  if (Console.logFile) {
    TextFlush(*Console.logFile);
  } else {
    ConsoleFlush();
  }
}

// Stores only the pointer, so the file must outlive its attachment; detach it before it goes away.
void LogAttach(TextFile* file) { Console.logFile = file; }

void ChannelWriteLine(Channel channel, const std::string& text) {
  if (channel == Channel::kLog) {
    LogWriteLine(text);
  } else {
    ConsoleWriteLine(text);
  }
}

void WriteMessage(const std::string& text) {
  if (Console.messageTarget) {
    Console.messageTarget(text);
  } else {
    ConsoleWriteLine(text);
  }
}

void WriteMessageAsBox(const std::string& text) {
  ConsoleFlush();
  PlatformMessageBox(text, "", BoxButtons::Ok);
}

bool AskYesNo(const std::string& question) {
  ConsoleFlush();
  return PlatformMessageBox(question, "", BoxButtons::YesNo) == BoxAnswer::Yes;
}

void ShowInfo(const std::string& message) {
  ConsoleFlush();
  PlatformMessageBox(ProgramDir() + Console.programName, message, BoxButtons::Ok);
}

}  // namespace qv
