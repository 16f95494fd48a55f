/*
 * Runs the program from its input line: each pass takes a word from the line reader, looks it up
 * in the CommandSet and calls its action, until Run.endOfInput is set. Actions read their own
 * arguments from the same line, and the option actions mostly just record a choice in the shared
 * Run state. StartProgram supplies the line and BeginRun settles Run.oneShot, so both come before
 * CommandLoop, and EndRun comes last. A one-shot run ends when its line is used up; otherwise
 * another line is asked for.
 */
#include "shell/command_loop.h"

#include <algorithm>
#include <cstdint>

#include "config/path_utils.h"
#include "files/fs.h"
#include "platform/command_line.h"
#include "platform/exception.h"
#include "platform/process.h"
#include "shell/banner.h"
#include "shell/console.h"
#include "shell/line_reader.h"
#include "shell/log_file.h"
#include "shell/run_state.h"

namespace qv {

// Null until CommandLoop is entered, which FindKeyword and OptionHelp allow for. The set is not
// copied, so it must outlive its use here.
CommandLoopState Loop;

// The program's own help text, misspellings included, kept as users know it.
const std::string_view kHelpText[kHelpLineCount] = {
    kBanner,
    "Options are:",
    "X         to exit",
    "NEW       to query overwriting existing files (must be the first command on line)",
    "UNPACK [<packfile> [<spec> [<outspec>]]]  to decompress file[s] from <packfile>",
    "UNZIP     like UNPACK but switches to the directory from which the program came",
    "CAT [<zipfile> [spec]] to list name of files in the ZIP file with sizes & dates",
    "          no path is listed unless [spec] contains a \\",
    "MD        before UNPACK or UNZIP to create folders if required",
    "CD <dir>  to change directory",
    "PACK [<spec> [<packfile>]]     to compress file[s] and create <packfile>",
    "ZIP     like PACK but defaults to taking files from the program directory",
    "RELATIVE        store paths relative to the currrent folder",
    "STORE   like PACK but stores the data unpacked",
    "        The PACK command may be preceded by one or more of the following options:",
    "PROMPT          to request prompting for more files to add",
    "SIZE <k>        set upper limit of k kbytes on the ZIP file size",
    "                further ZIP file names are made by incrementing the old name",
    "ATLEAST <k>     specifies a minimum size (in kbytes) below which a file is",
    "                never split between two ZIP files",
    "VERSION <v>     specify a version number of the form n.mm e.g. 1.12",
    "INI             treats files with extension INI as updates to the target QV.INI",
    "DEBUG           set debug mode",
    "<spec> may be an explicit file name, a wildcard or ^ followed",
    "by the name of a file containing a list of files to be processes",
};

namespace {

constexpr int32_t kSmallestVolume = 8192;

// The comparison is exact, and the first of two equal words wins. The result points into the
// program's own table.
const Keyword* FindKeyword(const std::string& word) {
  if (!Loop.commands) return nullptr;
  for (const Keyword& keyword : Loop.commands->keywords)
    if (keyword.word == word) return &keyword;
  return nullptr;
}

// In a one-shot run the discarded line leads the next pass to EmptyWord, which ends the run.
void UnknownWord(const std::string& word) {
  Reader.linePos = static_cast<int32_t>(Reader.lineBuffer.size()) + 1;  // the rest of the line is discarded
  OptionHelp();
  ShowInfo("Unknown option " + word);
}

// The current line is used up.
void EmptyWord() {
  if (Run.oneShot) {
    Run.endOfInput = true;
    return;
  }
  ConsoleWrite("Option (HELP for list)");
  NextLine();
}

}  // namespace

void StartProgram(int argc, const char* const* argv) {
  PlatformStartProcess();
  StartLineReader(PlatformArgumentLine(argc, argv));
}

void BeginRun() {
  Run.endOfInput = false;
  if (Reader.lineBuffer.empty()) {
    Reader.lineSource = kSourceConsole;
    ConsoleWriteLine(std::string(kBanner));
    ConsoleWriteLine("This program compresses or decompresses files");
    ConsoleWrite("Options (HELP for list)");
    ConsoleFlush();
    NextLine();
  }
  // Has to be settled before the first pass, because CommandPass sets lineSource to the console.
  // After the greeting the source is already the console, so oneShot is false.
  Run.oneShot = Reader.lineSource == kSourceCommandLine;
}

void CommandPass() {
  std::string word = ReadWord();
  // /NEW and NEW find the same keyword; only one slash is dropped.
  if (!word.empty() && word[0] == '/') word.erase(0, 1);
  if (word.empty()) {
    EmptyWord();
  } else if (const Keyword* keyword = FindKeyword(word)) {
    keyword->action();
  } else {
    UnknownWord(word);
  }
  // Reset only after the action, so the action of the first word can still see that the line came
  // from the arguments.
  Reader.lineSource = kSourceConsole;
}

void CommandLoop(const CommandSet& commands) {
  Loop.commands = &commands;
  // The flag is tested after a pass, so at least one pass runs and an action that sets it still
  // finishes.
  do {
    CommandPass();
  } while (!Run.endOfInput);
}

void EndRun() {
  CloseLog();
  ConsoleFlush();
}

void OptionX() {
  // Only a line that is just X ends the run; X among other words does nothing.
  if (Reader.lineBuffer == "X" || Reader.lineBuffer == "x") Run.endOfInput = true;
}

void OptionNew() { Run.queryOverwrite = true; }
void OptionPrompt() { Run.promptForMore = true; }
void OptionMd() { Run.makeFolders = true; }
void OptionDebug() { Run.debugMode = true; }
void OptionLzw() { Run.packMethod = kMethodLzw; }
void OptionRelative() { Run.relativePaths = true; }
void OptionIni() { Run.iniUpdates = true; }

void OptionCd() {
  std::string directory = ReadName();
  // C:\ keeps its backslash.
  if (directory.size() > 3 && directory.back() == '\\') directory.pop_back();
  // A failed change is reported and the run goes on, whereas ChangeToProgramDir throws.
  if (!FsChangeDir(directory)) WriteMessage("Failed to change directory");
}

// LOG and TO only note the mode and name, opening nothing here; the later of the two on a line
// replaces the earlier.
void OptionLog() {
  Run.logMode = LogMode::kAppend;
  Run.logFileName = ReadName();
}

void OptionTo() {
  Run.logMode = LogMode::kCreate;
  Run.logFileName = ReadName();
}

int32_t KilobytesToBytes(int32_t k) {
  // The product is formed in 64 bits so that it cannot overflow before the range tests: 2097151
  // gives 2147482624, while 2097152 would give 2147483648 and becomes 2147483647.
  const int64_t bytes = static_cast<int64_t>(k) * 1024;
  if (bytes > INT32_MAX) return INT32_MAX;
  if (bytes < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(bytes);
}

void OptionSize() {
  Run.sizeLimit = KilobytesToBytes(ReadNumber());
  // The limit must hold atLeastSize plus kVolumeMargin and be no less than kSmallestVolume. A
  // smaller one is raised, not refused: SIZE 4 asks for 4096 bytes and gets 8192, or more if
  // atLeastSize needs it.
  if (Run.atLeastSize + kVolumeMargin > Run.sizeLimit || Run.sizeLimit < kSmallestVolume) {
    Run.sizeLimit = static_cast<int32_t>(std::max<int64_t>(Run.atLeastSize + kVolumeMargin, kSmallestVolume));
    ConsoleWriteLine("too small a size, set to " + std::to_string(Run.sizeLimit) + " bytes");
  }
}

void OptionAtLeast() {
  // Below 0 means the same as 0 (no file is that small) and keeps the
  // readers' comparisons away from negative sizes.
  Run.atLeastSize = std::max(KilobytesToBytes(ReadNumber()), 0);
  // Checked against the limit in force now, so a larger SIZE helps only when it was given earlier.
  // A value that does not fit gives way to the default, not to the value set before.
  if (Run.atLeastSize + kVolumeMargin > Run.sizeLimit) {
    ConsoleWriteLine("too small a size, ignored");
    Run.atLeastSize = kDefaultAtLeastSize;
  }
}

void OptionHelp() {
  if (!Loop.commands) {
    for (std::string_view line : kHelpText) ConsoleWriteLine(std::string(line));
    return;
  }
  // HelpLine::Count is no line of its own and would index past the end of kHelpText, so it is
  // passed over.
  for (HelpLine line : Loop.commands->helpLines)
    if (line < HelpLine::Count) ConsoleWriteLine(std::string(HelpText(line)));
}

void ChangeToProgramDir() {
  if (!FsChangeDir(ProgramDir())) throw EInOutError(FsLastError, QV_HERE);
}

void ChangeToProgramDirLogged() {
  ChangeToProgramDir();
  // Read back after the change, so the log shows the directory the file layer reports, cut to
  // kMaxWord characters.
  const std::string directory = FsCurrentDir(' ').substr(0, kMaxWord);
  if (Run.logOpen) LogWriteLine("Change to directory " + directory);
}

}  // namespace qv
