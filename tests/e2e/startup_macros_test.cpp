// %NAME% macros on the first line, with values from QV.INI next to a copy
// of the program. The run's folder is drive C:, so "\*.*" stays inside it,
// and the program's is P:.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using qvtest::RunResult;

class StartupMacrosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::MakeDirs(dir_ / "prog");
    qvtest::MakeDirs(dir_ / "c/data");
    qvtest::MakeDirs(dir_ / "c/out");
    program_ = dir_ / "prog/qvzip";
    std::filesystem::copy_file(qvtest::BuildDir() + "/qvzip", program_);
    qvtest::WriteFile(dir_ / "c/TOP.TXT", "top\n");
    qvtest::WriteFile(dir_ / "c/data/A.TXT", "alpha\n");
    qvtest::WriteFile(dir_ / "c/data/B.TXT", "bravo\n");
  }

  void SetIni(const std::string& text) { qvtest::WriteFile(dir_ / "prog/QV.INI", text); }

  RunResult Qvzip(const std::vector<std::string>& args, const std::string& input = "") {
    qvtest::RunOptions options;
    options.cwd = dir_ / "c";
    options.input = input;
    options.inputFromDevNull = input.empty();
    options.env["QVZIP_HOME"] = dir_ / "home";
    // The program has a letter too: a letterless program folder would be
    // taken as one on the current drive C:.
    options.env["QVZIP_DRIVES"] = "C=" + (dir_ / "c") + ";P=" + (dir_ / "prog");
    return qvtest::RunProgram(program_, args, options);
  }

  qvtest::TempDir dir_;
  std::string program_;
};

TEST_F(StartupMacrosTest, AMacroWithAValueBecomesThatValue) {
  SetIni("[QUORVANE]\nDIR=C:\\data\n");
  RunResult r = Qvzip({"PACK", "%DIR%\\*.*", "C:\\out\\OUT.QVZ"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Packing \\data\\A.TXT "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Packing \\data\\B.TXT "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("TOP.TXT"), std::string::npos) << r.out;
}

TEST_F(StartupMacrosTest, AMacroWithoutAValueDisappears) {
  SetIni("[QUORVANE]\nOTHER=C:\\data\n");
  RunResult r = Qvzip({"PACK", "%DIR%\\*.*", "C:\\out\\OUT.QVZ"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Packing \\TOP.TXT "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("A.TXT"), std::string::npos) << r.out;
}

TEST_F(StartupMacrosTest, OnlyTheFirstTypedLineIsExpanded) {
  SetIni("[QUORVANE]\nDIR=C:\\data\n");
  RunResult r = Qvzip({}, "CD %DIR%\nCD %DIR%\n");
  EXPECT_EQ(r.exitCode, 0);
  // The first CD works; the second is taken literally and fails.
  EXPECT_EQ(r.out.find("Failed to change directory"), r.out.rfind("Failed to change directory")) << r.out;
  EXPECT_NE(r.out.find("Failed to change directory"), std::string::npos) << r.out;
}

TEST_F(StartupMacrosTest, AFirstArgumentMayNameItsPackFileThroughAMacro) {
  SetIni("[QUORVANE]\nDIR=C:\\data\nPACKS=C:\\out\n");
  ASSERT_EQ(Qvzip({"PACK", "%DIR%\\*.TXT", "%PACKS%\\OUT.QVZ"}).exitCode, 0);
  std::filesystem::remove(dir_ / "c/data/A.TXT");
  RunResult r = Qvzip({"%PACKS%\\OUT.QVZ", "A.TXT", "%DIR%\\"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(qvtest::ReadFile(dir_ / "c/data/A.TXT"), "alpha\n");
}

}  // namespace
