// A pack file named as the program's first argument is unpacked at once and
// ends the run. Each test packs a few files with a copy of the program in a
// temporary folder and unpacks them with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using qvtest::RunResult;

const char kBanner[] = "QVZIP version";

class StartupFirstArgumentTest : public ::testing::Test {
 protected:
  // The program, the source files and the working folder are kept apart, so a file found in work
  // after a run was unpacked there and was not left over from the setup.
  void SetUp() override {
    qvtest::MakeDirs(dir_ / "prog");
    qvtest::MakeDirs(dir_ / "src");
    qvtest::MakeDirs(dir_ / "work");
    program_ = dir_ / "prog/qvzip";
    std::filesystem::copy_file(qvtest::BuildDir() + "/qvzip", program_);
    qvtest::WriteFile(dir_ / "src/A.TXT", "alpha\n");
    qvtest::WriteFile(dir_ / "src/B.TXT", "bravo\n");
    qvtest::WriteFile(dir_ / "src/C.DAT", std::string(20000, 'c'));
  }

  RunResult Qvzip(const std::vector<std::string>& args, const std::string& cwd, const std::string& input = "") {
    qvtest::RunOptions options;
    options.cwd = cwd;
    options.input = input;
    // Empty input selects the null device, so a run that prompts meets end of input at once.
    options.inputFromDevNull = input.empty();
    options.env["QVZIP_HOME"] = dir_ / "home";
    return qvtest::RunProgram(program_, args, options);
  }

  // The three files packed into packFile (a host path).
  void Pack(const std::string& packFile) {
    // The run starts in src so that *.* matches the three files. The pack file's path must be
    // absolute, or it would be created among them. The ASSERT below leaves this helper, not the
    // calling test.
    RunResult r = Qvzip({"PACK", "*.*", packFile}, dir_ / "src");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }

  qvtest::TempDir dir_;
  std::string program_;
};

TEST_F(StartupFirstArgumentTest, APackFileNamedFirstIsUnpackedIntoTheCurrentFolderInAnyCase) {
  Pack(dir_ / "work/DATA.QVZ");
  for (const std::string name : {"DATA.QVZ", "data.qvz", "Data.Qvz"}) {
    // The files are removed before each round, or the results of the first spelling would satisfy
    // the checks for the other two.
    for (const char* file : {"A.TXT", "B.TXT", "C.DAT"}) std::filesystem::remove(dir_ / ("work/" + std::string(file)));
    // Console input would be read only if the command loop ran.
    RunResult r = Qvzip({name}, dir_ / "work", "HELP\n");
    EXPECT_EQ(r.exitCode, 0) << name;
    EXPECT_EQ(r.out.find(kBanner), std::string::npos) << r.out;
    // The HELP waiting on the input would print this heading if the command loop had started.
    EXPECT_EQ(r.out.find("Options are:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 files found"), std::string::npos) << r.out;
    EXPECT_EQ(qvtest::ReadFile(dir_ / "work/A.TXT"), "alpha\n") << name;
    EXPECT_EQ(qvtest::ReadFile(dir_ / "work/B.TXT"), "bravo\n");
    EXPECT_EQ(qvtest::ReadFile(dir_ / "work/C.DAT"), std::string(20000, 'c'));
  }
}

TEST_F(StartupFirstArgumentTest, FurtherArgumentsAreTheSpecAndTheOutputSpec) {
  Pack(dir_ / "work/DATA.QVZ");
  qvtest::MakeDirs(dir_ / "work/texts");
  // The words after the pack file take the places they have after UNPACK: which files, then where
  // to. The trailing backslash marks texts as a folder.
  RunResult r = Qvzip({"DATA.QVZ", "*.TXT", "texts\\"}, dir_ / "work");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(qvtest::ReadFile(dir_ / "work/texts/A.TXT"), "alpha\n");
  EXPECT_EQ(qvtest::ReadFile(dir_ / "work/texts/B.TXT"), "bravo\n");
  // C.DAT does not match *.TXT. The next check shows that the output folder replaced the current
  // one and was not used in addition to it.
  EXPECT_FALSE(qvtest::FileExists(dir_ / "work/texts/C.DAT"));
  EXPECT_FALSE(qvtest::FileExists(dir_ / "work/A.TXT"));
}

TEST_F(StartupFirstArgumentTest, APackFileInAFolderWithBlanksOpens) {
  qvtest::MakeDirs(dir_ / "my packs");
  Pack(dir_ / "my packs/DATA.QVZ");
  // As the shell's open command passes it, and as a relative name.
  for (const std::string& name : {dir_ / "my packs/DATA.QVZ", std::string("../my packs/./DATA.QVZ")}) {
    // Both names lead to the same pack, so the file has to go before each round to prove that this
    // round wrote it.
    std::filesystem::remove(dir_ / "work/A.TXT");
    RunResult r = Qvzip({name}, dir_ / "work");
    EXPECT_EQ(r.exitCode, 0) << name;
    EXPECT_NE(r.out.find("3 files found"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(qvtest::ReadFile(dir_ / "work/A.TXT"), "alpha\n") << name;
  }
}

TEST_F(StartupFirstArgumentTest, AMissingOrForeignPackFileEndsTheRunAfterItsReport) {
  qvtest::WriteFile(dir_ / "work/JUNK.QVZ", "this is not a pack file at all, just some text\n");
  std::string work = dir_ / "work";
  // The report names files with backslashes, so for /t/work the loop looks for
  // \t\work\MISSING.QVZ, although only the bare name was passed.
  std::replace(work.begin(), work.end(), '/', '\\');
  for (const std::string name : {"MISSING.QVZ", "JUNK.QVZ"}) {
    RunResult r = Qvzip({name}, dir_ / "work", "HELP\n");
    EXPECT_EQ(r.exitCode, 0) << name;
    EXPECT_NE(r.out.find(work + "\\" + name), std::string::npos) << "named in full: " << r.out;
    // This word occurs in the greeting as well as in the help, so its absence rules out both.
    EXPECT_EQ(r.out.find("Options"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(kBanner), std::string::npos) << r.out;
  }
  // The one entry is JUNK.QVZ, written by the test itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "work"), {}), 1) << "nothing written";
}

TEST_F(StartupFirstArgumentTest, APackFileNamedLaterIsAnOrdinaryArgument) {
  Pack(dir_ / "work/DATA.QVZ");
  RunResult r = Qvzip({"MD", "DATA.QVZ"}, dir_ / "work");
  EXPECT_EQ(r.exitCode, 0);
  // Behind MD the name is read as a command word. It is reported as unknown and the pack stays
  // closed.
  EXPECT_NE(r.err.find(" | Unknown option DATA.QVZ"), std::string::npos) << r.err;
  EXPECT_FALSE(qvtest::FileExists(dir_ / "work/A.TXT"));
}

}  // namespace
