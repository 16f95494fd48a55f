#include "shell/startup.h"

#include "config/path_utils.h"
#include "pack/unpack.h"
#include "platform/ascii_text.h"
#include "platform/command_line.h"
#include "shell/command_loop.h"
#include "shell/line_reader.h"
#include "shell/run_state.h"

namespace qv {

StartUpState Launch;

void ResetStartUp() { Launch = StartUpState{}; }

void TakeProgramArguments(int argc, const char* const* argv) {
  Launch.firstArgument = PlatformFirstArgument(argc, argv);
  Launch.argumentCount = argc > 1 ? argc - 1 : 0;
}

void StartUp() {
  Console.openHook = Launch.consoleOpenHook;
  RegisterPackExtension();
  BeginRun();
}

namespace {

// The argument line puts a name holding a double quote in single quotes;
// PathFull takes off only double ones.
std::string Unquoted(const std::string& line) {
  if (line.size() >= 2 && line.front() == '\'' && line.back() == '\'') return line.substr(1, line.size() - 2);
  return line;
}

// A name as the name reader takes it back whole: quoted when it holds a
// blank or begins with a quote.
std::string AsLineName(const std::string& name) {
  const bool blank = name.find(' ') != std::string::npos;
  const bool leadingQuote = !name.empty() && (name[0] == '"' || name[0] == '\'');
  if (!blank && !leadingQuote) return name;
  if (name.find('"') != std::string::npos) return "'" + name + "'";
  return "\"" + name + "\"";
}

}  // namespace

bool FirstArgumentRule() {
  if (PathExtUpper(Launch.firstArgument) != "QVZ") return false;
  if (Launch.argumentCount == 1) {
    std::string line = AsLineName(PathFull(Unquoted(Reader.lineBuffer)));
    CutAtCharacter(line, kShortStringMax);
    Reader.lineBuffer = line;
    Reader.linePos = 1;
  }
  Unpack(false);
  return true;
}

}  // namespace qv
