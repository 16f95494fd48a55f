/*
 * Turns exceptions into the exit status and reports errors that reach the top. RunGuarded runs the
 * program's body; Halt leaves it by throwing ProgramHalt, and RuntimeError shows its line before
 * doing the same. The channels are closed before an unhandled error is shown, so pending console
 * text comes first.
 */
#include "shell/error_report.h"

#include <cstdio>
#include <new>

#include "shell/command_loop.h"
#include "shell/console.h"

namespace qv {

ErrorReportState ErrorReport;

namespace {

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

void Show(const std::string& text) {
  if (ErrorReport.target) {
    ErrorReport.target(text);
    return;
  }
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// Whatever is pending reaches the console and the log before the program
// ends; a channel that has already failed is left as it is.
void CloseChannels() {
  try {
    ConsoleFlush();
  } catch (const QvException&) {
    Console.outputBuffer.clear();
  }
  // A separate try block, so that a failed console flush does not skip EndRun.
  try {
    EndRun();
  } catch (const QvException&) {
  }
}

}  // namespace

void Halt(int32_t code) { throw ProgramHalt{code}; }

void RuntimeError(int32_t code, const void* address) {
  try {
    ConsoleFlush();
  } catch (const QvException&) {
  }
  // Only the low 32 bits are shown: 0x7FFF12345678 prints as 12345678.
  const uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
  Show("Runtime error " + std::to_string(code) + " at " + Hex8(low) + "\n");
  Halt(code);
}

std::string ErrorReportText(const std::string& className, uint32_t address, const std::string& message) {
  return "Exception " + className + " in module " + Console.programName + " at " + Hex8(address) + ".\n" + message +
         "\n";
}

// POSIX systems keep only the low 8 bits of an exit status, so 256 would look like success; here
// it becomes 255, as does -1.
int ExitStatus(int64_t code) { return code >= 0 && code <= 255 ? static_cast<int>(code) : 255; }

int RunGuarded(const std::function<void()>& body) {
  int status = 0;
  std::string report;
  try {
    body();
  } catch (const ProgramHalt& halt) {
    status = ExitStatus(halt.code);
  } catch (const QvException& error) {
    report = ErrorReportText(error.ClassName(), error.Address(), error.what());
  } catch (const std::bad_alloc&) {
    report = ErrorReportText("EOutOfMemory", 0, "Out of memory");
  }
  CloseChannels();
  if (!report.empty()) {
    Show(report);
    status = 1;
  }
  return status;
}

}  // namespace qv
