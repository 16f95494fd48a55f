// qvzip: the full console program and its keywords.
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
  // The folder changes before packing starts, so relative names resolve from the program's folder.
  qv::ChangeToProgramDir();
  qv::PackFiles(qv::Run.packMethod);
}
// Passes the method as an argument instead of setting Run.packMethod, so the choice made for PACK
// and ZIP is kept.
void StoreCommand() { qv::PackFiles(qv::kMethodStored); }

// Keywords are spelled in upper case because ReadWord upper-cases what was typed. A new keyword
// needs its entry here, and its help text a place in kHelpLines.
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
    {"UNPACK", qv::UnpackCommand},
    {"UNZIP", qv::UnzipCommand},
    {"CAT", qv::CatCommand},
};

// Every line, in the help text's order.
using qv::HelpLine;
const HelpLine kHelpLines[] = {
    HelpLine::Banner,  HelpLine::OptionsAre, HelpLine::Exit,      HelpLine::New,     HelpLine::Unpack,
    HelpLine::Unzip,   HelpLine::Cat,        HelpLine::CatPaths,  HelpLine::Md,      HelpLine::Cd,
    HelpLine::Pack,    HelpLine::Zip,        HelpLine::Relative,  HelpLine::Store,   HelpLine::PackOptions,
    HelpLine::Prompt,  HelpLine::Size,       HelpLine::SizeNames, HelpLine::AtLeast, HelpLine::AtLeastSplit,
    HelpLine::Version, HelpLine::Ini,        HelpLine::Debug,     HelpLine::Spec,    HelpLine::SpecList};

const qv::CommandSet kCommands{kKeywords, kHelpLines};

}  // namespace

int main(int argc, char** argv) {
  // Start-up runs inside RunGuarded too, so a Halt there also becomes an exit status.
  return qv::RunGuarded([&] {
    qv::StartProgram(argc, argv);
    qv::TakeProgramArguments(argc, argv);
    qv::StartUp();
    qv::ExpandMacros();
    if (!qv::FirstArgumentRule()) qv::CommandLoop(kCommands);
    // On a normal return EndRun runs twice, here and again in CloseChannels, so it must tolerate
    // the second call. A QvException from this call is reported with status 1, while CloseChannels
    // swallows it.
    qv::EndRun();
  });
}
