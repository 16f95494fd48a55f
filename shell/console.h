// The console and log channels, message lines and message boxes: how every
// part of the program reports.
//
// Console output goes to standard output through its own buffer, written out
// at every character below 32 (a line end) and at ConsoleFlush. Console input
// is read a whole line at a time; input that has ended (end of file, a closed
// or failing descriptor) reads as an empty line, so no prompt can loop or
// hang. The log channel writes into the log file while one is attached and
// forwards into the console output otherwise. I/O errors of the console or of
// the log file raise EInOutError.
#pragma once

#include <cstdio>
#include <string>

#include "files/fs.h"

namespace qv {

using ConsoleOpenHook = void (*)();
using MessageTarget = void (*)(const std::string& text);

struct ConsoleState {
  bool outputOpen = false;                // opened on the first write
  std::string outputBuffer;               // not yet written out
  ConsoleOpenHook openHook = nullptr;     // called once, when the output is first opened
  std::FILE* output = nullptr;            // nullptr: standard output
  std::FILE* input = nullptr;             // nullptr: standard input
  TextFile* logFile = nullptr;            // the log channel writes here while set
  MessageTarget messageTarget = nullptr;  // WriteMessage; nullptr: a console line
  std::string programName = "qvzip";      // the running program file's name
};

extern ConsoleState Console;

// Back to the start: nothing buffered, output not yet opened, no hook, the
// standard streams, the log channel forwarding, WriteMessage on the console.
void ResetConsole();

// Console output.
void ConsoleWrite(const std::string& text);
void ConsoleWriteLine(const std::string& text);
void ConsoleFlush();

// One line of console input without its line end (LF or CR LF), cut at 255
// characters (the rest of the line is skipped); "" once input has ended.
// Input that has ended is reopened first, as a terminal allows another line.
std::string ConsoleReadLine();

// The prompt convention: the prompt without a line end, the console flushed,
// one line read.
std::string ConsoleAsk(const std::string& prompt);
// The same for a prompt that asks for a name: "/" read as "\" (TypedName).
std::string ConsoleAskName(const std::string& prompt);

// The log channel: the attached log file, else forwarded into the console.
void LogWrite(const std::string& text);
void LogWriteLine(const std::string& text);
void LogFlush();
// The log module attaches its open file here; nullptr forwards to the console.
void LogAttach(TextFile* file);

// Where a report goes, for operations that are told the channel.
enum class Channel : uint8_t { kConsole, kLog };
void ChannelWriteLine(Channel channel, const std::string& text);

// A message line: on the console, or wherever Console.messageTarget shows it.
void WriteMessage(const std::string& text);

// A message as an OK box with the information icon: the text as title,
// empty body (WriteMessage of the extract-only program).
void WriteMessageAsBox(const std::string& text);

// A Yes/No question box titled with the question, empty body; true for Yes.
// A box that cannot be shown counts as No.
bool AskYesNo(const std::string& question);

// An information box with OK: the message as body, the running program's
// full path as title. Returns when the box is closed.
void ShowInfo(const std::string& message);

}  // namespace qv
