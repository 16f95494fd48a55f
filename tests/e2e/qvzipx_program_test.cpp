// qvzipx, the extract-only program: its keywords and help, messages as
// boxes, unpacking, and the error report in a box. It runs as a copy in a
// temporary folder; the pack files are made by a copy of qvzip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ascii_text.h"
#include "tests/support/test_support.h"

namespace {

using qvtest::RunResult;

// Runs the extract-only program as a child process and compares its exit code, standard output and
// standard error with expected text. Each test starts from its own temporary folder: programs are
// copied into prog, and commands run in work, so relative names on a command line resolve there.
// Tests that unpack call Pack first, which uses the full program to leave a pack file in work. The
// help text below is matched whole, so a change of a single blank in the program's help fails two
// tests.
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
    "<spec> may be an explicit file name, a wildcard or ^ followed\n"
    "by the name of a file containing a list of files to be processes\n";

class QvzipxProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::MakeDirs(dir_ / "prog");
    qvtest::MakeDirs(dir_ / "work");
    for (const char* program : {"qvzip", "qvzipx"})
      std::filesystem::copy_file(qvtest::BuildDir() + "/" + program, dir_ / ("prog/" + std::string(program)));
  }

  RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "") {
    qvtest::RunOptions options;
    options.cwd = dir_ / "work";
    options.input = input;
    // Empty input means no input at all: the program then reads from the null device and cannot
    // wait for a keyboard.
    options.inputFromDevNull = input.empty();
    // Keeps the programs' home inside the temporary folder, so runs share nothing with the user's
    // own; the fixture does not create this folder.
    options.env["QVZIP_HOME"] = dir_ / "home";
    return qvtest::RunProgram(dir_ / ("prog/" + program), args, options);
  }
  RunResult Qvzipx(const std::vector<std::string>& args, const std::string& input = "") {
    return Run("qvzipx", args, input);
  }

  // The information box of an unknown word: titled with the program's full path.
  std::string InfoBox(const std::string& text) const {
    std::string program = dir_ / "prog/qvzipx";
    // For example /tmp/t/prog/qvzipx is expected in the title as \tmp\t\prog\qvzipx.
    std::replace(program.begin(), program.end(), '/', '\\');
    return "BOX " + program + " | " + text + "\n";
  }

  // Two text files and a larger one packed into work/name by the command's words.
  void Pack(const std::string& name, const std::vector<std::string>& command = {"PACK"}) {
    qvtest::MakeDirs(dir_ / "src");
    qvtest::WriteFile(dir_ / "src/A.TXT", "alpha\n");
    qvtest::WriteFile(dir_ / "src/B.TXT", "bravo\n");
    std::string big;
    for (int i = 0; i < 4000; ++i) big += "line " + std::to_string(i % 97) + "\n";
    qvtest::WriteFile(dir_ / "src/C.DAT", big);
    std::vector<std::string> args = command;
    args.push_back(dir_ / "src/*.*");
    args.push_back(dir_ / ("work/" + name));
    RunResult r = Run("qvzip", args);
    // A failure here returns from Pack only; the calling test goes on.
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }

  qvtest::TempDir dir_;
};

TEST_F(QvzipxProgramTest, HelpListsMdAndCdAndNoPackingOption) {
  RunResult r = Qvzipx({"HELP"});
  EXPECT_EQ(r.out, kHelp);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(QvzipxProgramTest, PackingWordsGiveTheHelpAndAnUnknownOptionBox) {
  for (const std::string word :
       {"PACK", "ZIP", "STORE", "LZW", "SIZE", "ATLEAST", "VERSION", "RELATIVE", "DEBUG", "pack"}) {
    RunResult r = Qvzipx({word, "*.*", "OUT.QVZ", "HELP"});
    EXPECT_EQ(r.out, kHelp) << word;  // once: the rest of the line is discarded
    EXPECT_EQ(r.err, InfoBox("Unknown option " + qv::UpperAscii(word)));
    EXPECT_EQ(r.exitCode, 0);
  }
  // All the words ran in the same work folder, so one check after the loop covers them all.
  EXPECT_FALSE(qvtest::FileExists(dir_ / "work/OUT.QVZ"));
}

TEST_F(QvzipxProgramTest, MessagesAreBoxesAndNothingReachesStandardOutput) {
  RunResult r = Qvzipx({"CD", dir_ / "missing"});
  EXPECT_EQ(r.out, "");
  // The whole message is the box's title; its text is empty, hence the blank after the bar.
  EXPECT_EQ(r.err, "BOX Failed to change directory | \n");
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(QvzipxProgramTest, AnInteractiveStartGreetsAtOnce) {
  RunResult r = Qvzipx({}, "CD " + (dir_ / "missing") + "\n");
  // The prompt appears twice in a row because piped input is not echoed: the first takes the CD
  // line, the second meets the end of input, which ends the program with exit code 0.
  EXPECT_EQ(r.out,
            "QVZIP version 3.32 Copyright (c) Quorvane 15th January 2018\n"
            "This program compresses or decompresses files\n"
            "Options (HELP for list): Option (HELP for list): ");
  EXPECT_EQ(r.err, "BOX Failed to change directory | \n");
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(QvzipxProgramTest, UnpacksPackFilesOfEveryMethod) {
  Pack("DEFLATE.QVZ");
  Pack("LZW.QVZ", {"LZW", "PACK"});
  Pack("STORED.QVZ", {"STORE"});
  // Each Pack call rewrites the source files with the same bytes, so one reading serves all three
  // packs.
  const std::string big = qvtest::ReadFile(dir_ / "src/C.DAT");
  for (const std::string name : {"DEFLATE.QVZ", "LZW.QVZ", "STORED.QVZ"}) {
    const std::string out = "out-" + name.substr(0, name.size() - 4);
    // The folder must exist beforehand, as the command has no MD; DEFLATE.QVZ goes to out-DEFLATE.
    qvtest::MakeDirs(dir_ / ("work/" + out));
    RunResult r = Qvzipx({"UNPACK", name, "*.*", out + "\\"});
    EXPECT_EQ(r.exitCode, 0) << name << r.out << r.err;
    EXPECT_EQ(qvtest::ReadFile(dir_ / ("work/" + out + "/A.TXT")), "alpha\n") << name;
    EXPECT_EQ(qvtest::ReadFile(dir_ / ("work/" + out + "/C.DAT")), big) << name;
  }
  // And through the first argument, into the current folder.
  RunResult r = Qvzipx({"DEFLATE.QVZ", "*.TXT"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(qvtest::ReadFile(dir_ / "work/B.TXT"), "bravo\n");
  // The loop unpacked into subfolders only, so C.DAT here would mean that the *.TXT spec was
  // ignored.
  EXPECT_FALSE(qvtest::FileExists(dir_ / "work/C.DAT"));
}

TEST_F(QvzipxProgramTest, TheErrorReportIsShownInABox) {
  Pack("DATA.QVZ");
  const std::string whole = qvtest::ReadFile(dir_ / "work/DATA.QVZ");
  // Keeps the genuine start of a pack but only its first 30 bytes.
  qvtest::WriteFile(dir_ / "work/CUT.QVZ", whole.substr(0, 30));
  RunResult r = Qvzipx({"UNPACK", "CUT.QVZ"});
  EXPECT_EQ(r.exitCode, 1);
  // "BOX Error | Exception EInvalidRFF in module qvzipx at 0123ABCD. <message>", one line.
  const std::string head = "BOX Error | Exception EInvalidRFF in module qvzipx at ";
  // Must stop the test on a mismatch: substr below throws when the output is shorter than the
  // head.
  ASSERT_EQ(r.err.compare(0, head.size(), head), 0) << r.err;
  const std::string address = r.err.substr(head.size(), 8);
  // The address itself is not fixed, so only its form is checked: upper-case hexadecimal digits.
  EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(head.size() + 8, 2), ". ") << r.err;
  // Eight digits, the ". " and the final newline make 11, so anything longer holds at least one
  // character of message.
  EXPECT_GT(r.err.size(), head.size() + 11) << "a message follows";
  // The first newline is also the last character, so the report is a single line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.out.find("Exception"), std::string::npos) << r.out;
}

}  // namespace
