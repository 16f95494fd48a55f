// Start-up: the run state it sets, the association it registers, the
// macros it expands and the first-argument rule. The configuration home
// (registry.reg) and the default QV.INI's folder are fresh temporary folders.
#include "shell/startup.h"

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/path_utils.h"
#include "config/shared_config.h"
#include "files/fs.h"
#include "platform/drives.h"
#include "platform/program_path.h"
#include "platform/registry.h"
#include "platform/volumes.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

// Variables a test may set; none of them may leak in from outside.
const char* const kVariables[] = {"DIR", "Dir", "PCT", "LONG", "ABCDEFGHIJKLMNO", "QVZIP_DRIVES"};

// Adds to the shell fixture what start-up reaches beyond it: the registry's home, the macro
// variables and the program's folder. Tests that need a second fresh start inside one body call
// ResetStartUp themselves.
class StartUpTest : public qvtest::ShellTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because it resets the layers below and sets up the console
    // capture and box seam that start-up uses.
    ShellTest::SetUp();
    if (const char* home = getenv("QVZIP_HOME")) savedHome_ = home;
    setenv("QVZIP_HOME", Home().c_str(), 1);
    for (const char* name : kVariables) unsetenv(name);
    qvtest::MakeDirs(dir_ / "prog");
    // Start-up and the shared configuration lie above the shell's reset.
    ResetStartUp();
    ResetSharedConfig();
    // Set after ResetSharedConfig, which would otherwise discard it. This is the folder where
    // macro lookup finds QV.INI.
    SharedConfig.programDir = PlatformProgramPath(dir_ / "prog") + "\\";
  }

  void TearDown() override {
    ResetStartUp();
    ResetSharedConfig();
    for (const char* name : kVariables) unsetenv(name);
    // An empty optional means the variable was not set at all, which is restored by removing it,
    // not by setting it to an empty string.
    if (savedHome_) {
      setenv("QVZIP_HOME", savedHome_->c_str(), 1);
    } else {
      unsetenv("QVZIP_HOME");
    }
    ShellTest::TearDown();
  }

  std::string Home() const { return dir_ / "home"; }
  // A registry file that was never written reads as empty text, so tests can compare without
  // checking for it first.
  std::string RegistryText() const {
    const std::string file = Home() + "/registry.reg";
    return qvtest::FileExists(file) ? qvtest::ReadFile(file) : "";
  }
  // A failed read gives nullopt, which keeps a key without a value apart from a value that is an
  // empty string.
  static std::optional<std::string> ClassesValue(const std::string& key) {
    std::string value;
    if (!PlatformRegistryRead(RegistryRoot::ClassesRoot, key, "", value)) return std::nullopt;
    return value;
  }

  // The program's arguments as main hands them over.
  static void Arguments(const std::vector<std::string>& args) {
    // The program name takes the first slot, so three arguments give a count of 4. The pointer
    // array lives only until this function returns.
    std::vector<const char*> argv{"qvzip"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    TakeProgramArguments(static_cast<int>(argv.size()), argv.data());
  }

  qvtest::TempDir dir_;
  std::optional<std::string> savedHome_;
};

// --- StartUp ---------------------------------------------------------------

int hookCalls = 0;
void CountingHook() { ++hookCalls; }

// A run starts from the run state's record: start-up sets only what the
// first line decides.
TEST_F(StartUpTest, StartsTheRunAndWritesNothingInOneShotMode) {
  // Set to the opposite of the expected result, to prove that StartUp clears it.
  qv::Run.endOfInput = true;
  SetLine("HELP");
  hookCalls = 0;
  // The hook is handed to Launch, and StartUp has to pass it on to Console. It runs at the first
  // console write, not when it is installed, hence 0 calls before "first" and 1 after it.
  Launch.consoleOpenHook = CountingHook;
  StartUp();
  EXPECT_FALSE(qv::Run.endOfInput);
  EXPECT_TRUE(qv::Run.oneShot);
  EXPECT_EQ(Reader.lineBuffer, "HELP");
  // Output leaves out buffered text, so without this flush the empty result would prove nothing.
  ConsoleFlush();
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(hookCalls, 0);  // the console was never opened
  EXPECT_EQ(Console.openHook, &CountingHook);
  ConsoleWriteLine("first");
  EXPECT_EQ(hookCalls, 1);
}

TEST_F(StartUpTest, WithoutArgumentsGreetsAndReadsTheFirstLine) {
  SetLine("");
  SetInput("unpack %DIR%\\A.QVZ\nHELP\n");
  setenv("DIR", "C:\\DATA", 1);
  StartUp();
  // No ConsoleFlush comes before this check, so StartUp itself must have flushed the prompt before
  // waiting for input.
  EXPECT_EQ(Output(),
            "QVZIP version 3.32 Copyright (c) Quorvane 15th January 2018\n"
            "This program compresses or decompresses files\n"
            "Options (HELP for list): ");
  EXPECT_FALSE(qv::Run.oneShot);
  EXPECT_EQ(Reader.lineSource, kSourceConsole);
  ExpandMacros();  // the first typed line is expanded too
  EXPECT_EQ(Reader.lineBuffer, "unpack C:\\DATA\\A.QVZ");
  // After expansion, reading starts again at the beginning of the line, which is position 1.
  EXPECT_EQ(Reader.linePos, 1);
}

// --- ExpandMacros ------------------------------------------------------------

TEST_F(StartUpTest, MacrosAreReplacedByTheirSettings) {
  // DIR and Dir differ only in case and hold different values, so a lookup that ignored case would
  // fail. The value of PCT looks like a macro itself, to catch a second round of expansion.
  setenv("DIR", "C:\\DATA", 1);
  setenv("Dir", "lower", 1);
  setenv("PCT", "%DIR%", 1);
  setenv("ABCDEFGHIJKLMNO", "fifteen", 1);
  struct Case {
    std::string line;
    std::string expanded;
  };
  // In the sixteen-letter case the name stops after 15 characters and gives "fifteen"; P is then
  // copied as plain text, and the "%" behind it opens a macro that runs to the end of the line,
  // has no value and vanishes.
  const Case cases[] = {
      {"PACK %DIR%\\*.* OUT.QVZ", "PACK C:\\DATA\\*.* OUT.QVZ"},
      {"%NOVALUE%\\*.*", "\\*.*"},
      {"%DIR%%DIR%", "C:\\DATAC:\\DATA"},
      {"%Dir%", "lower"},                       // the name as written
      {"50%% off", "50 off"},                   // "%%" is dropped
      {"CD %DIR", "CD C:\\DATA"},               // no closing "%": up to the end
      {"%PCT%", "%DIR%"},                       // a value is not expanded again
      {"%ABCDEFGHIJKLMNO%x", "fifteenx"},       // 15 characters and its "%"
      {"%ABCDEFGHIJKLMNOP%\\*.*", "fifteenP"},  // the name ends at 15; "%\*.*" is a new macro
      {"no macros here", "no macros here"},
      {"%", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SetLine(c.line);
    ExpandMacros();
    EXPECT_EQ(Reader.lineBuffer, c.expanded) << c.line;
  }
}

TEST_F(StartUpTest, MacroValuesComeFromQvIniNextToTheProgram) {
  qvtest::WriteFile(dir_ / "prog/QV.INI", "[QUORVANE]\nDIR=D:\\FROMINI\n");
  EXPECT_EQ(ExpandMacroLine("%DIR%\\*.*"), "D:\\FROMINI\\*.*");
  setenv("DIR", "C:\\ENV", 1);  // the environment comes first
  EXPECT_EQ(ExpandMacroLine("%DIR%\\*.*"), "C:\\ENV\\*.*");
}

TEST_F(StartUpTest, NoLineGrowsPast255Characters) {
  setenv("DIR", "0123456789", 1);
  struct Case {
    std::string line;
    std::string expanded;
  };
  const std::string a245(245, 'a');
  const std::string a250(250, 'a');
  // The limit applies to the result: 245 + 10 = 255 fits, while 246 + 10 = 256 does not, so the
  // value is left out whole, never in part. Plain text is cut character by character instead:
  // after 250 characters and a dropped value, 5 of the 20 b's still fit.
  const Case cases[] = {
      {a245 + "%DIR%", a245 + "0123456789"},  // exactly 255
      {a245 + "b%DIR%cc", a245 + "bcc"},      // 256: the macro is dropped, the rest copied
      {a250 + "%DIR%" + std::string(20, 'b'), a250 + "bbbbb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandMacroLine(c.line), c.expanded) << c.line.size();
  }
  // A line full of values is cut where no further value fits.
  std::string line;
  for (int i = 0; i < 30; ++i) line += "%DIR%";
  // Each value has 10 characters, so 25 of them make 250 and a 26th would reach 260.
  EXPECT_EQ(ExpandMacroLine(line).size(), 250u);
}

// --- RegisterPackExtension ---------------------------------------------------

TEST_F(StartUpTest, TheFirstRunRegistersAllThreeValues) {
  StartUp();
  const std::string program = PlatformProgramFile();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(ClassesValue(".qvz"), "QuorvaneZip");
  EXPECT_EQ(ClassesValue(".qvz\\DefaultIcon"), program + ",0");
  const uint8_t kind = PlatformDriveKind(kNoDrive, PathDirOf(program));
  // The drive kind depends on where the test program itself lies, so the open command is checked
  // only where it must be registered.
  if (kind == kDriveFixed || kind == kDriveNetwork) {
    EXPECT_EQ(ClassesValue("QuorvaneZip\\shell\\open\\command"), program + " UNPACK \"%1\" *.*");
  }
}

TEST_F(StartUpTest, TheOpenCommandIsRegisteredOnlyFromFixedAndNetworkDrives) {
  qvtest::MakeDirs(dir_ / "c");
  qvtest::MakeDirs(dir_ / "a");
  qvtest::MakeDirs(dir_ / "n");
  qvtest::MakeDirs(dir_ / "d");
  // A is given no kind and must be treated as neither fixed nor network. Q is left out on purpose,
  // to cover a drive that does not exist.
  ASSERT_TRUE(DrivesConfigure("C=" + (dir_ / "c") + ",fixed;A=" + (dir_ / "a") + ";N=" + (dir_ / "n") +
                              ",network;D=" + (dir_ / "d") + ",cdrom"));
  struct Case {
    std::string program;
    bool command;
  };
  const Case cases[] = {
      {"C:\\QVZIP", true},  {"N:\\TOOLS\\QVZIP", true}, {"A:\\QVZIP", false},
      {"D:\\QVZIP", false}, {"Q:\\QVZIP", false},  // no such drive
  };
  for (const Case& c : cases) {
    // An existing .qvz key stops registration, so each case has to start without the file the
    // previous one wrote.
    std::filesystem::remove(Home() + "/registry.reg");
    Launch.programFile = c.program;
    RegisterPackExtension();
    EXPECT_EQ(ClassesValue(".qvz"), "QuorvaneZip") << c.program;
    EXPECT_EQ(ClassesValue(".qvz\\DefaultIcon"), c.program + ",0");
    // The key is created for every drive kind; only its value is held back, which is why existence
    // and value are checked separately.
    EXPECT_TRUE(PlatformRegistryKeyExists(RegistryRoot::ClassesRoot, "QuorvaneZip\\shell\\open\\command"));
    const std::optional<std::string> command = ClassesValue("QuorvaneZip\\shell\\open\\command");
    if (c.command) {
      EXPECT_EQ(command, c.program + " UNPACK \"%1\" *.*") << c.program;
    } else {
      EXPECT_EQ(command, std::nullopt) << c.program;
    }
  }
}

TEST_F(StartUpTest, AnExistingExtensionKeyIsLeftAsItIs) {
  // The key is in capitals, so it is recognised only if key names are compared without regard to
  // case.
  const std::string before = "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.QVZ]\n@=\"SomethingElse\"\n";
  qvtest::MakeDirs(Home());
  qvtest::WriteFile(Home() + "/registry.reg", before);
  StartUp();
  EXPECT_EQ(RegistryText(), before);
  // A key below it is enough for .qvz to exist.
  const std::string below = "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.qvz\\DefaultIcon]\n";
  qvtest::WriteFile(Home() + "/registry.reg", below);
  StartUp();
  EXPECT_EQ(RegistryText(), below);
}

TEST_F(StartUpTest, AProgramPathWithBlanksIsQuotedInTheOpenCommand) {
  EXPECT_EQ(PackOpenCommand("C:\\QVZIP"), "C:\\QVZIP UNPACK \"%1\" *.*");
  // Without the quotes the blank would end the program's path at "C:\PROGRAM".
  EXPECT_EQ(PackOpenCommand("C:\\PROGRAM FILES\\QVZIP"), "\"C:\\PROGRAM FILES\\QVZIP\" UNPACK \"%1\" *.*");
}

TEST_F(StartUpTest, ARegistryThatCannotBeWrittenIsPassedOverSilently) {
  // A plain file at the home's path means that registry.reg can be neither read nor created below
  // it.
  qvtest::WriteFile(Home(), "a file where the configuration home should be");
  SetLine("HELP");
  StartUp();
  EXPECT_TRUE(qv::Run.oneShot);
  EXPECT_TRUE(boxes_.empty());
  ConsoleFlush();
  EXPECT_EQ(Output(), "");
  EXPECT_FALSE(PlatformRegistryKeyExists(RegistryRoot::ClassesRoot, ".qvz"));
}

// --- FirstArgumentRule -------------------------------------------------------

TEST_F(StartUpTest, OnlyAFirstArgumentWithTheExtensionQvzTakesTheRule) {
  // These cover no argument at all, the extension on the second argument only, a further extension
  // after it, a name without a dot, a longer extension, and the extension on a folder instead of
  // the file.
  const std::vector<std::vector<std::string>> others = {
      {}, {"UNPACK", "DATA.QVZ"}, {"DATA.QVZ.TXT"}, {"QVZ"}, {"DATA.QVZIP"}, {"DIR.QVZ\\DATA"},
  };
  for (const auto& args : others) {
    // Forgets the arguments taken in the previous round.
    ResetStartUp();
    Arguments(args);
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    SetLine(line);
    EXPECT_FALSE(FirstArgumentRule()) << line;
    EXPECT_EQ(Reader.lineBuffer, line);
    EXPECT_EQ(Reader.linePos, 1);
  }
}

TEST_F(StartUpTest, ALoneMissingPackFileIsNamedInFullAndTheRunIsOver) {
  qvtest::MakeDirs(dir_ / "my folder");
  const std::string before = FsCurrentDir(' ');
  // The blank in the folder name forces the full path to be quoted even where the typed argument
  // had no blank.
  ASSERT_TRUE(FsChangeDir(PlatformProgramPath(dir_ / "my folder")));
  const std::string folder = PlatformProgramPath(dir_ / "my folder");
  struct Case {
    std::string argument;
    std::string line;  // as the argument line holds it
    std::string full;  // on the line afterwards
  };
  // In the third case ".." leaves "my folder", the next part enters it again and "." is dropped,
  // leaving the folder and "A B.QVZ". The fourth name contains double quotes, so single quotes
  // have to enclose it.
  const Case cases[] = {
      {"missing.qvz", "missing.qvz", "\"" + folder + "\\missing.qvz\""},
      {"Missing.QvZ", "Missing.QvZ", "\"" + folder + "\\Missing.QvZ\""},
      {"..\\my folder\\.\\A B.QVZ", "\"..\\my folder\\.\\A B.QVZ\"", "\"" + folder + "\\A B.QVZ\""},
      {"say \"hi\".qvz", "'say \"hi\".qvz'", "'" + folder + "\\say \"hi\".qvz'"},
  };
  for (const Case& c : cases) {
    ResetStartUp();
    Arguments({c.argument});
    SetLine(c.line);
    EXPECT_TRUE(FirstArgumentRule()) << c.argument;
    EXPECT_EQ(Reader.lineBuffer, c.full);
    EXPECT_EQ(qv::Run.packFileName, PathFull(folder + "\\" + c.argument).substr(0, 255)) << "taken whole by UNPACK";
  }
  // Leaves the temporary folder before the fixture removes it.
  EXPECT_TRUE(FsChangeDir(before));
}

TEST_F(StartUpTest, FurtherArgumentsStayOnTheLineForUnpack) {
  Arguments({"missing.qvz", "*.TXT", "out\\"});
  SetLine("missing.qvz *.TXT out\\");
  EXPECT_TRUE(FirstArgumentRule());
  // The rule still applies, but with more arguments the name is not made full: both the line and
  // packFileName keep it as typed.
  EXPECT_EQ(Reader.lineBuffer, "missing.qvz *.TXT out\\");
  EXPECT_EQ(qv::Run.packFileName, "missing.qvz");
}

}  // namespace
}  // namespace qv
