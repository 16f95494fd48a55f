// qvzipx: the extract-only program and its keywords.
#include <string>

#include "pack/unpack.h"
#include "platform/message_box.h"
#include "shell/command_loop.h"
#include "shell/console.h"
#include "shell/error_report.h"
#include "shell/run_state.h"
#include "shell/startup.h"

namespace {

const qv::Keyword kKeywords[] = {
    {"X", qv::OptionX},       {"NEW", qv::OptionNew},        {"PROMPT", qv::OptionPrompt}, {"MD", qv::OptionMd},
    {"CD", qv::OptionCd},     {"LOG", qv::OptionLog},        {"TO", qv::OptionTo},         {"INI", qv::OptionIni},
    {"HELP", qv::OptionHelp}, {"UNPACK", qv::UnpackCommand}, {"UNZIP", qv::UnzipCommand},  {"CAT", qv::CatCommand},
};

// What it does not do (PACK and its options) is left out.
using qv::HelpLine;
const HelpLine kHelpLines[] = {HelpLine::Banner, HelpLine::OptionsAre, HelpLine::Exit, HelpLine::New,
                               HelpLine::Unpack, HelpLine::Unzip,      HelpLine::Cat,  HelpLine::CatPaths,
                               HelpLine::Md,     HelpLine::Cd,         HelpLine::Spec, HelpLine::SpecList};

const qv::CommandSet kCommands{kKeywords, kHelpLines};

// A windowed program has no console until it first writes to it; then one
// is made and the standard output bound to it. On this host the standard
// output already is the console, so binding it is all there is to do.
void OpenConsoleWindow() { qv::Console.output = nullptr; }

// Without a console the error report is read from a box.
void ShowErrorBox(const std::string& report) {
  std::string text = report;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  qv::PlatformMessageBox("Error", text, qv::BoxButtons::Ok);
}

}  // namespace

int main(int argc, char** argv) {
  qv::Console.programName = "qvzipx";
  qv::Console.messageTarget = qv::WriteMessageAsBox;
  qv::ErrorReport.target = ShowErrorBox;
  qv::Launch.consoleOpenHook = OpenConsoleWindow;
  return qv::RunGuarded([&] {
    qv::StartProgram(argc, argv);
    qv::TakeProgramArguments(argc, argv);
    qv::StartUp();
    qv::ExpandMacros();
    if (!qv::FirstArgumentRule()) qv::CommandLoop(kCommands);
    qv::EndRun();
  });
}
