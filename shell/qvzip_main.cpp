// qvzip: the full console program and its keywords.
#include <cstdint>

#include "pack/pack_files.h"
#include "pack/unpack.h"
#include "pack/version_stamp.h"
#include "shell/command_loop.h"
#include "shell/error_report.h"
#include "shell/run_state.h"
#include "shell/startup.h"

namespace {

// The work commands; each takes its arguments from the line itself.
void PackCommand() { qv::PackFiles(qv::Run.packMethod); }
void ZipCommand() {
  qv::ChangeToProgramDir();
  qv::PackFiles(qv::Run.packMethod);
}
void StoreCommand() { qv::PackFiles(qv::kMethodStored); }
void UnpackCommand() { qv::Unpack(false); }
void UnzipCommand() {
  qv::ChangeToProgramDirLogged();
  qv::Unpack(false);
}
void CatCommand() { qv::Unpack(true); }

const qv::Keyword kKeywords[] = {
    {"X", qv::OptionX},
    {"NEW", qv::OptionNew},
    {"PROMPT", qv::OptionPrompt},
    {"MD", qv::OptionMd},
    {"CD", qv::OptionCd},
    {"LOG", qv::OptionLog},
    {"TO", qv::OptionTo},
    {"DEBUG", qv::OptionDebug},
    {"LZW", qv::OptionLzw},
    {"PACK", PackCommand},
    {"ZIP", ZipCommand},
    {"STORE", StoreCommand},
    {"RELATIVE", qv::OptionRelative},
    {"SIZE", qv::OptionSize},
    {"ATLEAST", qv::OptionAtLeast},
    {"VERSION", qv::ReadVersion},
    {"INI", qv::OptionIni},
    {"HELP", qv::OptionHelp},
    {"UNPACK", UnpackCommand},
    {"UNZIP", UnzipCommand},
    {"CAT", CatCommand},
};

const uint8_t kHelpLines[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                              14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};

const qv::CommandSet kCommands{kKeywords, kHelpLines};

}  // namespace

int main(int argc, char** argv) {
  return qv::RunGuarded([&] {
    qv::StartProgram(argc, argv);
    qv::TakeProgramArguments(argc, argv);
    qv::StartUp();
    qv::ExpandMacros();
    if (!qv::FirstArgumentRule()) qv::CommandLoop(kCommands);
    qv::EndRun();
  });
}
