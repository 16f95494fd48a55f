// How the program ends: normally with 0, through the error report of an
// unhandled error with 1, or with a code a command chooses (101, 199, 224,
// an I/O error number). Every way out writes out the console and closes an
// open log file first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/exception.h"

namespace qv {

using ReportTarget = void (*)(const std::string& text);

struct ErrorReportState {
  ReportTarget target = nullptr;  // nullptr: standard error
};

extern ErrorReportState ErrorReport;

// Thrown by Halt; only RunGuarded catches it.
struct ProgramHalt {
  int32_t code;
};

// Ends the program with an exit code (unwinds to RunGuarded).
[[noreturn]] void Halt(int32_t code);

// "Runtime error <code> at <address>" (8 upper-case hex digits), then Halt(code).
[[noreturn]] void RuntimeError(int32_t code, const void* address);

// "Exception <class> in module <program> at <address>." and the message, as
// two lines.
std::string ErrorReportText(const std::string& className, uint32_t address, const std::string& message);

// The exit status for a code: 0 to 255 as they are, anything else 255.
int ExitStatus(int64_t code);

// Runs the program's body and returns its exit status: 0 when it returns,
// the Halt code, or 1 after the error report of an error nobody handled.
int RunGuarded(const std::function<void()>& body);

}  // namespace qv
