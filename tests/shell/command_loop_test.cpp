/*
 * Runs the command loop from start to end: an argument line or console input goes in, and the
 * tests check the fields of Run, the console output and the message boxes. The command set pairs
 * the real option handlers with a local work command that records the arguments it reads. One-shot
 * runs take their words from the argument line, while interactive ones prompt until an empty line,
 * a lone X or the end of input. The last tests change the working folder of the process and go
 * back afterwards.
 */
#include "shell/command_loop.h"

#include <string>
#include <vector>

#include "config/path_utils.h"
#include "files/fs.h"
#include "platform/exception.h"
#include "shell/banner.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

int workRuns = 0;
std::vector<std::string> workArguments;
// Takes two names off the line whatever they say, so the loop goes on with the word after them.
void Work() {
  ++workRuns;
  workArguments.push_back(ReadName());
  workArguments.push_back(ReadName());
}

const Keyword kKeywords[] = {
    {"X", OptionX},     {"NEW", OptionNew},           {"PROMPT", OptionPrompt}, {"MD", OptionMd},
    {"CD", OptionCd},   {"LOG", OptionLog},           {"TO", OptionTo},         {"DEBUG", OptionDebug},
    {"LZW", OptionLzw}, {"RELATIVE", OptionRelative}, {"SIZE", OptionSize},     {"ATLEAST", OptionAtLeast},
    {"INI", OptionIni}, {"HELP", OptionHelp},         {"WORK", Work},
};
const HelpLine kHelpLines[] = {HelpLine::Banner, HelpLine::OptionsAre, HelpLine::Exit};
const CommandSet kCommands{kKeywords, kHelpLines};

std::string HelpOutput() { return std::string(HelpText(HelpLine::Banner)) + "\nOptions are:\nX         to exit\n"; }

class CommandLoopTest : public qvtest::ShellTest {
 protected:
  void SetUp() override { Fresh(); }
  // Hides the base method of the same name and clears the local counters too, so a test can run
  // several lines and start each from the same state.
  void Fresh() {
    ShellTest::Fresh();
    workRuns = 0;
    workArguments.clear();
  }
  // A one-shot run of an argument line.
  void RunOneShot(const std::string& line) {
    SetLine(line);
    BeginRun();
    CommandLoop(kCommands);
  }
  // An interactive run with the given console input.
  void RunInteractive(const std::string& input) {
    SetInput(input);
    // The empty argument line is what makes the run interactive. The input is already in place,
    // since the loop reads it at its first prompt.
    SetLine("");
    BeginRun();
    CommandLoop(kCommands);
  }
};

TEST_F(CommandLoopTest, OptionsSetTheirFieldsAndStayForTheRun) {
  // Case and a leading slash make no difference to an option. LOG takes the next word as its file
  // name.
  RunOneShot("new /prompt MD debug LZW relative INI log a.log");
  // Qualified because inside a test body a plain Run would find the member function
  // testing::Test::Run.
  EXPECT_TRUE(qv::Run.oneShot);
  EXPECT_TRUE(qv::Run.queryOverwrite);
  EXPECT_TRUE(qv::Run.promptForMore);
  EXPECT_TRUE(qv::Run.makeFolders);
  EXPECT_TRUE(qv::Run.debugMode);
  EXPECT_EQ(qv::Run.packMethod, 2);
  EXPECT_TRUE(qv::Run.relativePaths);
  EXPECT_TRUE(qv::Run.iniUpdates);
  EXPECT_EQ(qv::Run.logMode, LogMode::kAppend);
  EXPECT_EQ(qv::Run.logFileName, "a.log");
  EXPECT_TRUE(qv::Run.endOfInput);
  EXPECT_EQ(Output(), "");
}

TEST_F(CommandLoopTest, TheLastLogOrToNamesTheLogFile) {
  // TO comes last and wins with both its mode and its name, in which slashes are read as
  // backslashes.
  RunOneShot("LOG first.log TO /tmp/second.log");
  EXPECT_EQ(qv::Run.logMode, LogMode::kCreate);
  EXPECT_EQ(qv::Run.logFileName, "\\tmp\\second.log");
}

TEST_F(CommandLoopTest, SizeAndAtLeastCheckEachOtherInTheOrderGiven) {
  struct Case {
    std::string line;
    // Starts at 2147483647, which is what a case with ATLEAST alone expects.
    int32_t sizeLimit;
    int32_t atLeastSize;
    std::string output;
  };
  // Numbers are given in units of 1024 bytes. SIZE lifts too small a value to the larger of 8192
  // and the at-least size plus 150: 8192 + 150 = 8342 and 204800 + 150 = 204950, but 2048 + 150 =
  // 2198 gives 8192. ATLEAST does not adjust itself: a value too large for the current limit is
  // ignored, and a negative one becomes 0.
  const Case cases[] = {
      {"SIZE 100", 102400, 8192, ""},
      {"SIZE 1", 8342, 8192, "too small a size, set to 8342 bytes\n"},
      {"SIZE 0", 8342, 8192, "too small a size, set to 8342 bytes\n"},
      {"SIZE -5", 8342, 8192, "too small a size, set to 8342 bytes\n"},
      {"SIZE -4194296", 8342, 8192, "too small a size, set to 8342 bytes\n"},  // would wrap to +8192
      {"SIZE 100 ATLEAST 200", 102400, 8192, "too small a size, ignored\n"},
      {"ATLEAST 200 SIZE 100", 204950, 204800, "too small a size, set to 204950 bytes\n"},
      {"ATLEAST 1", 2147483647, 1024, ""},
      {"ATLEAST 0", 2147483647, 0, ""},
      {"ATLEAST -3", 2147483647, 0, ""},
      {"ATLEAST 2 SIZE 1", 8192, 2048, "too small a size, set to 8192 bytes\n"},
      {"SIZE 2097151", 2147482624, 8192, ""},
      {"SIZE 2097152", 2147483647, 8192, ""},
      {"SIZE 4000000", 2147483647, 8192, ""},
      {"ATLEAST 3000000", 2147483647, 8192, "too small a size, ignored\n"},
  };
  for (const Case& c : cases) {
    // The two limits stay in Run from one line to the next, so each case has to start from fresh
    // ones.
    Fresh();
    RunOneShot(c.line);
    EXPECT_EQ(qv::Run.sizeLimit, c.sizeLimit) << c.line;
    EXPECT_EQ(qv::Run.atLeastSize, c.atLeastSize) << c.line;
    EXPECT_EQ(Output(), c.output) << c.line;
  }
}

TEST_F(CommandLoopTest, KilobytesNeverWrap) {
  EXPECT_EQ(KilobytesToBytes(8), 8192);
  // 2097151 * 1024 = 2147482624 still fits a signed 32-bit number. One more gives 2^31, which does
  // not, and is held at INT32_MAX.
  EXPECT_EQ(KilobytesToBytes(2097151), 2147482624);
  EXPECT_EQ(KilobytesToBytes(2097152), INT32_MAX);
  EXPECT_EQ(KilobytesToBytes(-1), -1024);
  EXPECT_EQ(KilobytesToBytes(INT32_MIN), INT32_MIN);
}

TEST_F(CommandLoopTest, AnOverflowingSizeIsReportedAndTheWrappedValueUsed) {
  RunOneShot("SIZE 99999999999");
  // 99999999999 mod 2^32 = 1215752191 as kbytes: far beyond the range.
  EXPECT_EQ(qv::Run.sizeLimit, INT32_MAX);
  EXPECT_EQ(Output(), "Illegal number:\nSIZE 99999999999\n");
  EXPECT_EQ(qv::Run.errorCount, 1);
}

TEST_F(CommandLoopTest, AnUnknownWordWritesHelpShowsABoxAndDiscardsTheLine) {
  // NEW has already run when BOGUS is met and keeps its effect; MD and WORK are dropped with the
  // rest of the line.
  RunOneShot("NEW BOGUS MD WORK a b");
  EXPECT_TRUE(qv::Run.queryOverwrite);
  EXPECT_FALSE(qv::Run.makeFolders);
  EXPECT_EQ(workRuns, 0);
  EXPECT_EQ(Output(), HelpOutput());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Unknown option BOGUS");
  EXPECT_TRUE(qv::Run.endOfInput);
}

TEST_F(CommandLoopTest, AWordOf70LettersIsUnknownByItsFirst64) {
  // Discarding the line also matters for the surplus letters, which would otherwise be read as a
  // further word before MD.
  RunOneShot(std::string(70, 'x') + " MD");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Unknown option " + std::string(64, 'X'));
  EXPECT_FALSE(qv::Run.makeFolders);
}

TEST_F(CommandLoopTest, ALoneSlashIsAnEmptyWordThatEndsAOneShotRun) {
  // Without its slash the word is empty, and the loop ends there without the help and the box that
  // an unknown word brings.
  RunOneShot("NEW / MD");
  EXPECT_TRUE(qv::Run.queryOverwrite);
  EXPECT_FALSE(qv::Run.makeFolders);
  EXPECT_EQ(Output(), "");
}

TEST_F(CommandLoopTest, WorkCommandsTakeTheirArgumentsPositionally) {
  RunOneShot("WORK A.TXT X MD");  // X is taken as the second argument
  EXPECT_EQ(workRuns, 1);
  EXPECT_EQ(workArguments, (std::vector<std::string>{"A.TXT", "X"}));
  EXPECT_TRUE(qv::Run.makeFolders);
}

TEST_F(CommandLoopTest, XEndsTheRunOnlyAlone) {
  RunOneShot("X");
  EXPECT_TRUE(qv::Run.endOfInput);
  Fresh();
  // In the first two lines X follows another command and the loop goes on to the next line, as MD
  // having run shows. The lone x, in lower case, ends the run before NEW.
  RunInteractive("HELP X\nMD X\nx\nNEW\n");
  EXPECT_TRUE(qv::Run.makeFolders);
  EXPECT_FALSE(qv::Run.queryOverwrite);
}

TEST_F(CommandLoopTest, InteractiveRunsGreetPromptAndEndAtAnEmptyLine) {
  // The empty line after MD ends the run, so NEW is never read. The first prompt says Options, the
  // later one Option.
  RunInteractive("MD\n\nNEW\n");
  EXPECT_FALSE(qv::Run.oneShot);
  EXPECT_TRUE(qv::Run.makeFolders);
  EXPECT_FALSE(qv::Run.queryOverwrite);
  EXPECT_EQ(Output(), std::string(kBanner) +
                          "\nThis program compresses or decompresses files\n"
                          "Options (HELP for list): Option (HELP for list): ");
}

TEST_F(CommandLoopTest, AnEmptyFirstLineOnlyLeadsToTheNextPrompt) {
  // The first prompt gets the empty line, the second gets MD, and the third meets the end of
  // input, which makes three prompts.
  RunInteractive("\nMD\n");
  EXPECT_TRUE(qv::Run.makeFolders);
  EXPECT_EQ(Output(), std::string(kBanner) +
                          "\nThis program compresses or decompresses files\n"
                          "Options (HELP for list): Option (HELP for list): Option (HELP for list): ");
}

TEST_F(CommandLoopTest, EndOfInputAtTheFirstPromptEndsTheRun) {
  RunInteractive("");
  EXPECT_TRUE(qv::Run.endOfInput);
  RunInteractive("   \n");  // blanks do not end it; the end of input does
  EXPECT_TRUE(qv::Run.endOfInput);
}

TEST_F(CommandLoopTest, AfterEachCommandTheNextLineComesFromTheConsole) {
  // Single passes are called here to look at the state between them. MD uses up the argument line,
  // and the second pass finds no input on the console and ends the run.
  SetLine("MD");
  BeginRun();
  CommandPass();
  EXPECT_EQ(Reader.lineSource, kSourceConsole);
  EXPECT_FALSE(qv::Run.endOfInput);
  CommandPass();
  EXPECT_TRUE(qv::Run.endOfInput);
}

// The working folder is shared by the whole process, so it is saved before each test and restored
// after it.
class ChangeDirTest : public CommandLoopTest {
 protected:
  void SetUp() override {
    CommandLoopTest::SetUp();
    start_ = FsCurrentDir(' ');
    qvtest::MakeDirs(dir_ / "sub dir");
    qvtest::WriteFile(dir_ / "file.txt", "x");
  }
  void TearDown() override {
    // Leaves the temporary folder while dir_ still exists, as members are destroyed only after
    // TearDown.
    FsChangeDir(start_);
    CommandLoopTest::TearDown();
  }
  std::string Here() { return FsCurrentDir(' '); }
  qvtest::TempDir dir_;
  std::string start_;
};

TEST_F(ChangeDirTest, CdTakesLinuxPathsWithOrWithoutATrailingSeparator) {
  // The quotes keep the blank inside the name, and the closing slash must not stop the change.
  RunOneShot("CD '" + dir_.path() + "/sub dir/'");
  EXPECT_NE(Here().find("sub dir\\"), std::string::npos) << Here();
  RunOneShot("CD " + dir_.path());
  EXPECT_EQ(Here().find("sub dir"), std::string::npos) << Here();
  RunOneShot("CD /");
  EXPECT_EQ(Here(), "\\");
  EXPECT_EQ(Output(), "");
}

TEST_F(ChangeDirTest, CdToAMissingFolderOrAFileFailsAndTheRunGoesOn) {
  RunOneShot("CD " + dir_.path());
  const std::string before = Here();
  // A failed CD uses up only its own argument, so MD on the same line still runs.
  RunOneShot("CD " + dir_.path() + "/missing MD");
  RunOneShot("CD " + dir_.path() + "/file.txt");
  EXPECT_EQ(Here(), before);
  EXPECT_TRUE(qv::Run.makeFolders);
  EXPECT_EQ(Output(), "Failed to change directory\nFailed to change directory\n");
}

TEST_F(ChangeDirTest, UnzipLogsTheProgramDirectoryOnlyWhileALogIsOpen) {
  ChangeToProgramDirLogged();
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(Here(), ProgramDir());
  TextFile log;
  ASSERT_TRUE(FsOpenText(log, dir_.path() + "/RUN.LOG", FsMode::Write));
  LogAttach(&log);
  qv::Run.logOpen = true;
  FsChangeDir(start_);
  ChangeToProgramDirLogged();
  // EndRun closes the log, so its text is complete in the file before it is read back.
  EndRun();
  EXPECT_FALSE(qv::Run.logOpen);
  // The log line holds at most the first 64 characters of the folder.
  EXPECT_EQ(qvtest::ReadFile(dir_ / "RUN.LOG"), "Change to directory " + ProgramDir().substr(0, 64) + "\n");
}

}  // namespace
}  // namespace qv
