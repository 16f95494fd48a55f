// qvzipx: the extract-only program and its keywords.
#include <cstdint>

#include "pack/unpack.h"
#include "shell/command_loop.h"
#include "shell/console.h"
#include "shell/error_report.h"
#include "shell/run_state.h"

namespace {

void UnpackCommand() { qv::Unpack(false); }
void UnzipCommand() {
  qv::ChangeToProgramDirLogged();
  qv::Unpack(false);
}
void CatCommand() { qv::Unpack(true); }

const qv::Keyword kKeywords[] = {
    {"X", qv::OptionX},       {"NEW", qv::OptionNew},   {"PROMPT", qv::OptionPrompt}, {"MD", qv::OptionMd},
    {"CD", qv::OptionCd},     {"LOG", qv::OptionLog},   {"TO", qv::OptionTo},         {"INI", qv::OptionIni},
    {"HELP", qv::OptionHelp}, {"UNPACK", UnpackCommand}, {"UNZIP", UnzipCommand},      {"CAT", CatCommand},
};

const uint8_t kHelpLines[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 24, 25};

const qv::CommandSet kCommands{kKeywords, kHelpLines};

}  // namespace

int main(int argc, char** argv) {
  qv::Console.programName = "qvzipx";
  qv::Console.messageTarget = qv::WriteMessageAsBox;
  return qv::RunGuarded([&] {
    qv::StartProgram(argc, argv);
    qv::SetInitialRunState();
    qv::AllocateLzwWorkAreas();
    qv::BeginRun();
    qv::CommandLoop(kCommands);
    qv::EndRun();
  });
}
