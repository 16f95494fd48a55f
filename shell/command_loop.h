// The command loop: takes one keyword at a time from the current line, sets
// an option of the run state or runs a work command, and decides when the
// run ends. The keywords come from the program's own table (each program's
// main supplies it), so this folder knows no work command; it supplies the
// option actions that the tables bind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

// An action takes its arguments from the current line.
using KeywordAction = void (*)();

struct Keyword {
  std::string_view word;  // upper case, without "/"
  KeywordAction action;
};

// The lines of the help text, by what each says; programs choose theirs.
enum class HelpLine : uint8_t {
  Banner,
  OptionsAre,
  Exit,
  New,
  Unpack,
  Unzip,
  Cat,
  CatPaths,
  Md,
  Cd,
  Pack,
  Zip,
  Relative,
  Store,
  PackOptions,
  Prompt,
  Size,
  SizeNames,
  AtLeast,
  AtLeastSplit,
  Version,
  Ini,
  Debug,
  Spec,
  SpecList,
  Count
};

struct CommandSet {
  std::span<const Keyword> keywords;
  std::span<const HelpLine> helpLines;  // the lines HELP writes, in order
};

struct CommandLoopState {
  const CommandSet* commands = nullptr;  // of the running loop
};

extern CommandLoopState Loop;

// The help text, one line for each HelpLine, in its order.
inline constexpr size_t kHelpLineCount = static_cast<size_t>(HelpLine::Count);
extern const std::string_view kHelpText[kHelpLineCount];
inline std::string_view HelpText(HelpLine line) { return kHelpText[static_cast<size_t>(line)]; }

// The run's first steps: the process started (closed descriptors, SIGPIPE),
// the argument line taken by the line reader.
void StartProgram(int argc, const char* const* argv);

// The start-up steps around the first line: endOfInput cleared; with an empty
// argument line the greeting (banner, "This program compresses or
// decompresses files", "Options (HELP for list)") and the first line read at
// the console; oneShot set when the line still comes from the arguments.
void BeginRun();

// Runs passes until endOfInput is set at the end of one.
void CommandLoop(const CommandSet& commands);

// One pass: the next word, its action, the line source back to the console.
void CommandPass();

// The end of the run: an open log file closed.
void EndRun();

// Option actions for the programs' tables.
void OptionX();         // ends the run when the line is just "X"
void OptionNew();       // queryOverwrite
void OptionPrompt();    // promptForMore
void OptionMd();        // makeFolders
void OptionCd();        // CD <dir>
void OptionLog();       // LOG <file>: append
void OptionTo();        // TO <file>: create
void OptionDebug();     // debugMode
void OptionLzw();       // packMethod kMethodLzw
void OptionRelative();  // relativePaths
void OptionSize();      // SIZE <k>
void OptionAtLeast();   // ATLEAST <k>
void OptionIni();       // iniUpdates
void OptionHelp();      // the program's help lines

// What ZIP and UNZIP do before their work: the program's own directory made
// current (failure ends the program with EInOutError); for UNZIP the
// directory read back is written to an open log file as
// "Change to directory " + directory.
void ChangeToProgramDir();
void ChangeToProgramDirLogged();

// k kbytes in bytes as a signed 32-bit count: never wrapped, beyond the
// range 2147483647 (or -2147483648).
int32_t KilobytesToBytes(int32_t k);

}  // namespace qv
