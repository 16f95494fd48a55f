// qvzip run with arguments (one-shot mode): options, help, CD, unknown words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using qvtest::RunProgram;
using qvtest::RunResult;

// The text is compared byte for byte, so spelling and spacing must match the program's output. The
// order of the lines matters too: the test of the extract-only program picks its lines from here
// by number.
const char kHelp[] =
    "QVZIP version 3.32 Copyright (c) Quorvane 15th January 2018\n"
    "Options are:\n"
    "X         to exit\n"
    "NEW       to query overwriting existing files (must be the first command on line)\n"
    "UNPACK [<packfile> [<spec> [<outspec>]]]  to decompress file[s] from <packfile>\n"
    "UNZIP     like UNPACK but switches to the directory from which the program came\n"
    "CAT [<zipfile> [spec]] to list name of files in the ZIP file with sizes & dates\n"
    "          no path is listed unless [spec] contains a \\\n"
    "MD        before UNPACK or UNZIP to create folders if required\n"
    "CD <dir>  to change directory\n"
    "PACK [<spec> [<packfile>]]     to compress file[s] and create <packfile>\n"
    "ZIP     like PACK but defaults to taking files from the program directory\n"
    "RELATIVE        store paths relative to the currrent folder\n"
    "STORE   like PACK but stores the data unpacked\n"
    "        The PACK command may be preceded by one or more of the following options:\n"
    "PROMPT          to request prompting for more files to add\n"
    "SIZE <k>        set upper limit of k kbytes on the ZIP file size\n"
    "                further ZIP file names are made by incrementing the old name\n"
    "ATLEAST <k>     specifies a minimum size (in kbytes) below which a file is\n"
    "                never split between two ZIP files\n"
    "VERSION <v>     specify a version number of the form n.mm e.g. 1.12\n"
    "INI             treats files with extension INI as updates to the target QV.INI\n"
    "DEBUG           set debug mode\n"
    "<spec> may be an explicit file name, a wildcard or ^ followed\n"
    "by the name of a file containing a list of files to be processes\n";

class ShellOptionsTest : public ::testing::Test {
 protected:
  // Input comes from the null device, so a run that started prompting by mistake would meet end of
  // input instead of waiting for a typed line.
  RunResult Qvzip(const std::vector<std::string>& args, const std::string& cwd = "") {
    qvtest::RunOptions options;
    options.cwd = cwd.empty() ? dir_.path() : cwd;
    options.inputFromDevNull = true;
    return RunProgram(qvtest::BuildDir() + "/qvzip", args, options);
  }
  // The box line of an information box, titled with the program's full path.
  static std::string InfoBox(const std::string& text) {
    // The title is the path with backslashes: /b/qvzip gives "BOX \b\qvzip | text". Tests compare
    // the whole error output with this one line, which also proves that no second box was shown.
    std::string program = qvtest::BuildDir() + "/qvzip";
    for (char& c : program)
      if (c == '/') c = '\\';
    return "BOX " + program + " | " + text + "\n";
  }
  qvtest::TempDir dir_;
};

TEST_F(ShellOptionsTest, HelpWritesTheHelpText) {
  RunResult r = Qvzip({"HELP"});
  EXPECT_EQ(r.out, kHelp);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  // A leading slash and lower case make no difference to a keyword.
  EXPECT_EQ(Qvzip({"/help"}).out, kHelp);
}

TEST_F(ShellOptionsTest, SizeAndAtLeastReportWhatTheyChange) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The limits depend on the order of the words. After ATLEAST 200, SIZE 100 is raised to 200 *
  // 1024 + 150 = 204950 bytes, but after SIZE 100 it is ATLEAST 200 that is ignored. The default
  // floor fits the same sum: 8 * 1024 + 150 = 8342. In the last case both values times 1024 exceed
  // the signed 32-bit range.
  const Case cases[] = {
      {{"SIZE", "1"}, "too small a size, set to 8342 bytes\n"},
      {{"SIZE", "100"}, ""},
      {{"SIZE", "100", "ATLEAST", "200"}, "too small a size, ignored\n"},
      {{"ATLEAST", "200", "SIZE", "100"}, "too small a size, set to 204950 bytes\n"},
      {{"ATLEAST", "1"}, ""},
      {{"SIZE", "0"}, "too small a size, set to 8342 bytes\n"},
      {{"SIZE", "-100"}, "too small a size, set to 8342 bytes\n"},
      {{"ATLEAST", "-1", "SIZE", "8"}, ""},
      {{"SIZE", "99999999999"}, "Illegal number:\nSIZE 99999999999\n"},
      {{"SIZE", "3000000", "ATLEAST", "2100000"}, "too small a size, ignored\n"},
  };
  for (const Case& c : cases) {
    // A new process for each case means that no limit carries over from the case before.
    RunResult r = Qvzip(c.args);
    // The failure message prints the first two words, so a case needs at least two arguments.
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
  }
}

TEST_F(ShellOptionsTest, AnUnknownWordWritesHelpShowsABoxAndDiscardsTheRest) {
  RunResult r = Qvzip({"NEW", "bogus", "HELP", "SIZE", "1"});
  // NEW is accepted silently. The SIZE 1 at the end would print its own message if it were still
  // read.
  EXPECT_EQ(r.out, kHelp);  // once: the HELP after it is never read
  EXPECT_EQ(r.err, InfoBox("Unknown option BOGUS"));
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ShellOptionsTest, BadWordsAreUnknownOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string word;
  };
  // A word is put in upper case and cut to 64 characters, so 70 letters w are reported as 64
  // letters W. Of "/x/" just the leading slash is dropped; what remains is X/, which is not the
  // keyword X.
  const Case cases[] = {
      {{std::string(70, 'w'), "MD"}, std::string(64, 'W')},
      {{"MD", std::string(300, 'a')}, std::string(64, 'A')},
      {{"/x/"}, "X/"},
  };
  for (const Case& c : cases) {
    RunResult r = Qvzip(c.args);
    EXPECT_EQ(r.err, InfoBox("Unknown option " + c.word)) << c.args[0];
    EXPECT_EQ(r.exitCode, 0);
  }
}

TEST_F(ShellOptionsTest, ALoneSlashEndsTheRun) {
  RunResult r = Qvzip({"/", "HELP"});
  // Empty output shows that the HELP behind the slash was not read.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ShellOptionsTest, NamesMayHoldBlanksAndQuotes) {
  // The argument line quotes them, so LOG takes each whole and HELP still follows.
  EXPECT_EQ(Qvzip({"LOG", "my log.txt", "HELP"}).out, kHelp);
  EXPECT_EQ(Qvzip({"TO", "say \"hi\".log", "HELP"}).out, kHelp);
  // The empty name must survive as an argument of its own. If it were lost, LOG would take HELP as
  // its file name and no help would be printed.
  EXPECT_EQ(Qvzip({"LOG", "", "HELP"}).out, kHelp);
}

TEST_F(ShellOptionsTest, CdTakesAFolderWithATrailingBackslashOrSlash) {
  // This folder lies outside the one the run starts in, so a relative "inner" cannot be found
  // without the first CD.
  qvtest::TempDir other;
  qvtest::MakeDirs(other / "inner");
  // "inner" is found only if the first CD took effect.
  for (const std::string& target : {other.path() + "\\", other.path() + "/", other.path()}) {
    RunResult r = Qvzip({"CD", target, "CD", "inner"});
    EXPECT_EQ(r.out, "") << target;
    EXPECT_EQ(r.exitCode, 0);
  }
  // The counter-check: from the starting folder the same CD fails, so the silence in the loop does
  // mean success.
  EXPECT_EQ(Qvzip({"CD", "inner"}).out, "Failed to change directory\n");
}

TEST_F(ShellOptionsTest, CdToAMissingFolderOrAFileFailsAndTheRunGoesOn) {
  qvtest::WriteFile(dir_ / "plain.txt", "x");
  RunResult r = Qvzip({"CD", dir_.path() + "/missing", "CD", "plain.txt", "SIZE", "1"});
  // There is one message for the missing folder and one for the name that is a plain file. The
  // SIZE report behind them shows that the remaining words were still carried out.
  EXPECT_EQ(r.out, "Failed to change directory\nFailed to change directory\ntoo small a size, set to 8342 bytes\n");
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ShellOptionsTest, XAloneEndsTheRunQuietly) {
  RunResult r = Qvzip({"X"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ShellOptionsTest, TheExtractOnlyProgramKnowsOnlyItsKeywords) {
  qvtest::RunOptions options;
  options.cwd = dir_.path();
  options.inputFromDevNull = true;
  RunResult help = RunProgram(qvtest::BuildDir() + "/qvzipx", {"HELP"}, options);
  std::vector<std::string> lines;
  std::string all = kHelp;
  // Splits the help text into lines that keep their line end, so that they can be joined again
  // unchanged. The loop stops when no further line end is found, which loses nothing because the
  // text ends in one.
  for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(all.substr(start, end - start + 1));
  std::string expected;
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 24, 25}) expected += lines[static_cast<size_t>(n - 1)];
  EXPECT_EQ(help.out, expected);
  EXPECT_EQ(help.exitCode, 0);
  RunResult pack = RunProgram(qvtest::BuildDir() + "/qvzipx", {"SIZE", "100"}, options);
  // SIZE is an unknown word to this program, so it writes its help once and discards the 100.
  EXPECT_EQ(pack.out, expected);
  // InfoBox cannot be used here because it builds its title from the path of qvzip, not qvzipx.
  EXPECT_NE(pack.err.find(" | Unknown option SIZE"), std::string::npos) << pack.err;
}

}  // namespace
