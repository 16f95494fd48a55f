// Start-up: what runs once between the argument line being taken and the
// command loop. The .qvz extension is registered, an interactive start
// greets and reads its first line, %NAME% macros of that one line are
// expanded from the shared configuration, and a first argument naming a
// pack file is unpacked at once instead of running the loop. It is a library
// of its own above pack/, which the shell's other modules lie below.
//
//   startup.cpp           StartUp, the program's arguments, FirstArgumentRule
//   startup_registry.cpp  RegisterPackExtension
//   startup_macros.cpp    ExpandMacros
//
// Registry failures are silent; nothing of start-up reports an error.
#pragma once

#include <cstdint>
#include <string>

#include "shell/console.h"

namespace qv {

// Keys and values of the association, all default values under
// HKEY_CLASSES_ROOT.
inline constexpr const char* kPackExtensionKey = ".qvz";
inline constexpr const char* kPackIconKey = ".qvz\\DefaultIcon";
inline constexpr const char* kPackClassName = "QuorvaneZip";
inline constexpr const char* kPackOpenCommandKey = "QuorvaneZip\\shell\\open\\command";

inline constexpr size_t kMacroNameLength = 15;

// How the program was launched, the record StartUp and FirstArgumentRule
// start from (named apart from the StartUp function).
struct StartUpState {
  std::string firstArgument;                  // the program's first argument as passed; "" when none
  int32_t argumentCount = 0;                  // arguments after the program's name
  ConsoleOpenHook consoleOpenHook = nullptr;  // how the program opens its console; nullptr: standard output
  std::string programFile;                    // tests: instead of the running program's full name
};

extern StartUpState Launch;

// Back to the start (tests).
void ResetStartUp();

// Notes the first argument and the count of arguments for FirstArgumentRule.
void TakeProgramArguments(int argc, const char* const* argv);

// The console's open hook, the association, then the greeting and first
// console line of an interactive start; oneShot set when the line is the
// argument line. The run state starts at its record's values.
void StartUp();

// Writes the association only when the .qvz key is missing: .qvz =
// "QuorvaneZip", .qvz\DefaultIcon = program + ",0", and the open command
// program + " UNPACK "%1" *.*" (the program quoted when it holds a blank)
// only when the program lies on a fixed or network drive (kinds 2 and 4).
void RegisterPackExtension();

// The open command's text for a program's full path.
std::string PackOpenCommand(const std::string& program);

// Rewrites the current line with each %NAME% replaced by ReadSetting(NAME):
// names keep their case and hold at most 15 characters, a missing closing
// "%" ends the name at the line's end, an empty value or one that would make
// the line longer than 255 characters drops the macro. Values are not
// expanded again.
void ExpandMacros();

// The same for any line; the result.
std::string ExpandMacroLine(const std::string& line);

// When the first argument's extension is QVZ (any case): a lone argument
// becomes the full path on the line (quoted when it holds a blank), the
// line is unpacked, and true is returned: the run is over. Otherwise false.
bool FirstArgumentRule();

}  // namespace qv
