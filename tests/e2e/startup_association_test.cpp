// The .qvz association: written once, by a copy of the program run from a
// temporary folder, into the registry of a fresh configuration home.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using qvtest::RunResult;

// A path as the program writes it, escaped as the .reg file holds it.
std::string RegText(std::string path) {
  std::string out;
  for (char c : path) {
    // The slash has to be turned first, so that the next line sees a backslash and doubles it:
    // /t/qvzip becomes \\t\\qvzip.
    if (c == '/') c = '\\';
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// A test copies a program, runs the copy and then reads the registry file. Runs within one test
// share Home(), so a later run finds what an earlier one wrote.
class StartupAssociationTest : public ::testing::Test {
 protected:
  // A copy of program in a folder of its own below the test's folder.
  std::string CopyProgram(const std::string& program, const std::string& folder) {
    qvtest::MakeDirs(dir_ / folder);
    const std::string copy = dir_ / (folder + "/" + program);
    std::filesystem::copy_file(qvtest::BuildDir() + "/" + program, copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy;
  }

  RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& drives = "") {
    qvtest::RunOptions options;
    qvtest::MakeDirs(dir_ / "work");
    // The runs start in a folder apart from the program's, so a registered path cannot be right
    // merely because the two coincide.
    options.cwd = dir_ / "work";
    options.inputFromDevNull = true;
    options.env["QVZIP_HOME"] = Home();
    // Without a drive list the variable is not set at all, which differs from setting it to an
    // empty text.
    if (!drives.empty()) options.env["QVZIP_DRIVES"] = drives;
    return qvtest::RunProgram(program, args, options);
  }

  // This is just a path. Nothing is created here, so a test can put a registry file or even a
  // plain file there before the first run.
  std::string Home() const { return dir_ / "home"; }
  std::string Registry() const {
    const std::string file = Home() + "/registry.reg";
    // A file that was never written reads as empty text, so a failed search reports a plain
    // mismatch.
    return qvtest::FileExists(file) ? qvtest::ReadFile(file) : "";
  }

  qvtest::TempDir dir_;
};

TEST_F(StartupAssociationTest, TheFirstRunWritesAllThreeValuesAndLaterRunsNothing) {
  const std::string program = CopyProgram("qvzip", "prog");
  RunResult r = Run(program, {"X"});
  EXPECT_EQ(r.out, "");  // one-shot: no banner, and the registry is written silently
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  const std::string registry = Registry();
  // Key and value are searched as one text, so the value has to stand directly under its own key.
  EXPECT_NE(registry.find("[HKEY_CLASSES_ROOT\\.qvz]\n@=\"QuorvaneZip\"\n"), std::string::npos) << registry;
  EXPECT_NE(registry.find("[HKEY_CLASSES_ROOT\\.qvz\\DefaultIcon]\n@=\"" + RegText(program) + ",0\"\n"),
            std::string::npos)
      << registry;
  // In the file the quotes around %1 appear as \", because the whole command is itself a quoted
  // value.
  EXPECT_NE(registry.find("[HKEY_CLASSES_ROOT\\QuorvaneZip\\shell\\open\\command]\n@=\"" + RegText(program) +
                          " UNPACK \\\"%1\\\" *.*\"\n"),
            std::string::npos)
      << registry;

  // Another copy elsewhere, and the extract-only program, change nothing.
  Run(CopyProgram("qvzip", "other"), {"X"});
  Run(CopyProgram("qvzipx", "other"), {"X"});
  // The folder of the second copies is called other, so a rewritten icon or command would change
  // the text.
  EXPECT_EQ(Registry(), registry);
}

TEST_F(StartupAssociationTest, AnExtensionKeyOfSomeoneElseIsLeftAlone) {
  const std::string before = "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.qvz]\n@=\"OtherApp\"\n";
  qvtest::MakeDirs(Home());
  qvtest::WriteFile(Home() + "/registry.reg", before);
  EXPECT_EQ(Run(CopyProgram("qvzip", "prog"), {"X"}).exitCode, 0);
  // Comparing the whole file also shows that no icon or command key was added beside the foreign
  // one.
  EXPECT_EQ(Registry(), before);
}

TEST_F(StartupAssociationTest, ACopyOnARemovableDriveRegistersNoOpenCommand) {
  const std::string program = CopyProgram("qvzip", "stick");
  // The folder of the copy is declared to be the removable drive A:, so the program sees itself as
  // A:\qvzip. The icon path below holds that name with its backslash doubled.
  RunResult r = Run(program, {"X"}, "A=" + (dir_ / "stick") + ",removable");
  EXPECT_EQ(r.exitCode, 0);
  const std::string registry = Registry();
  EXPECT_NE(registry.find("[HKEY_CLASSES_ROOT\\.qvz\\DefaultIcon]\n@=\"A:\\\\qvzip,0\"\n"), std::string::npos)
      << registry;
  EXPECT_NE(registry.find("[HKEY_CLASSES_ROOT\\.qvz]\n@=\"QuorvaneZip\"\n"), std::string::npos) << registry;
  // The key is there, without a value.
  const std::string command = "[HKEY_CLASSES_ROOT\\QuorvaneZip\\shell\\open\\command]\n";
  ASSERT_NE(registry.find(command), std::string::npos) << registry;
  // Takes everything from behind the key to the end of the file. The check therefore holds just as
  // long as no key with a default value is written after this one.
  const std::string after = registry.substr(registry.find(command) + command.size());
  EXPECT_EQ(after.find("@="), std::string::npos) << registry;
}

TEST_F(StartupAssociationTest, TheExtractOnlyProgramRegistersItsOwnPath) {
  const std::string program = CopyProgram("qvzipx", "prog");
  RunResult r = Run(program, {"X"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_NE(Registry().find("@=\"" + RegText(program) + " UNPACK \\\"%1\\\" *.*\"\n"), std::string::npos) << Registry();
}

TEST_F(StartupAssociationTest, ARegistryThatCannotBeWrittenDoesNotStopTheRun) {
  // A plain file occupies the path, so no folder can be made there and no registry file can be
  // written.
  qvtest::WriteFile(Home(), "a file where the configuration home should be");
  const std::string program = CopyProgram("qvzip", "prog");
  RunResult r = Run(program, {"SIZE", "1"});
  // The SIZE message proves that the arguments were still carried out after the failed
  // registration.
  EXPECT_EQ(r.out, "too small a size, set to 8342 bytes\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(qvtest::ReadFile(Home()), "a file where the configuration home should be");
}

}  // namespace
