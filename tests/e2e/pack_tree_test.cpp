// Folder trees packed by the recursion marker ("src\\*.*") as a user would:
// from the line, a list file and the prompt, with RELATIVE, SIZE volumes,
// LZW and a mask list; listed with CAT and unpacked with "\\" into a tree
// that must be the source's selected files byte for byte, with their times.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/pack/pack_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The source tree below src/: what a default scan selects, and what it
// must leave out (a hidden folder, a folder behind a link, an empty one).
const std::map<std::string, std::string>& Selectable() {
  static const std::map<std::string, std::string> files = {
      {"A.TXT", "top level\n"},    {"B.DOC", qv::Pattern(5000, 1)},
      {"sub/C.TXT", "one down\n"}, {"sub/deep/D.BIN", qv::Pattern(300000, 2)},
      {"sub/deep/E.TXT", ""},      {"other/F.DOC", qv::Pattern(20000, 3)},
  };
  return files;
}

struct TreeCase {
  std::string name;
  std::vector<std::string> args;  // the qvzip command line; the pack is P.QVZ
  std::string listFile;           // written as LIST.TXT when not empty
  std::string input;              // standard input (PROMPT answers)
  std::set<std::string> packed;   // files of Selectable() that must come back
  bool relative = false;          // stored below the current folder
};

std::set<std::string> All() {
  std::set<std::string> names;
  for (const auto& [name, bytes] : Selectable()) names.insert(name);
  return names;
}

std::set<std::string> Only(const std::set<std::string>& extensions) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : Selectable())
    if (extensions.count(fs::path(name).extension().string())) names.insert(name);
  return names;
}

qvtest::RunResult Qvzip(const std::string& cwd, const std::vector<std::string>& args, const std::string& input = "") {
  qvtest::RunOptions options;
  options.cwd = cwd;
  options.input = input;
  options.inputFromDevNull = input.empty();
  options.timeoutSeconds = 120;
  return qvtest::RunProgram(qvtest::BuildDir() + "/qvzip", args, options);
}

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

fs::file_time_type::duration Seconds(fs::file_time_type time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch());
}

class PackTreeTest : public ::testing::TestWithParam<TreeCase> {
 protected:
  void SetUp() override {
    base_ = dir_.path();
    for (const auto& [name, bytes] : Selectable()) {
      qvtest::MakeDirs(fs::path(base_ + "/src/" + name).parent_path().string());
      qvtest::WriteFile(base_ + "/src/" + name, bytes);
      // Whole seconds: times come back to the second.
      fs::last_write_time(base_ + "/src/" + name, std::chrono::file_clock::from_sys(
                                                      std::chrono::sys_seconds(std::chrono::seconds(1500000000))));
    }
    qvtest::MakeDirs(base_ + "/src/empty");
    qvtest::MakeDirs(base_ + "/src/.hidden");
    qvtest::WriteFile(base_ + "/src/.hidden/G.TXT", "hidden\n");
    qvtest::WriteFile(base_ + "/src/sub/.H.TXT", "hidden file\n");
    qvtest::MakeDirs(base_ + "/elsewhere");
    qvtest::WriteFile(base_ + "/elsewhere/L.TXT", "behind a link\n");
    fs::create_directory_symlink("../elsewhere", base_ + "/src/linked");
  }

  qvtest::TempDir dir_;
  std::string base_;
};

TEST_P(PackTreeTest, PacksListsAndUnpacksTheSelectedTree) {
  const TreeCase& c = GetParam();
  if (!c.listFile.empty()) qvtest::WriteFile(base_ + "/LIST.TXT", c.listFile);
  const qvtest::RunResult packed = Qvzip(base_, c.args, c.input);
  ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
  EXPECT_EQ(packed.out.find("Permission denied"), std::string::npos) << packed.out;
  EXPECT_NE(packed.out.find(std::to_string(c.packed.size()) + " files processed"), std::string::npos) << packed.out;

  // Stored paths: absolute (without drive), or below this folder.
  const std::string head = c.relative ? "src\\" : Backslashed(base_) + "\\src\\";
  const qvtest::RunResult listed = Qvzip(base_, {"CAT", "P.QVZ"});
  EXPECT_EQ(listed.exitCode, 0) << listed.out << listed.err;
  for (const std::string& name : c.packed) {
    EXPECT_NE(listed.out.find("  " + head + Backslashed(name) + " "), std::string::npos) << name << "\n" << listed.out;
  }

  // Back into the folders they came from (RELATIVE: below out\), made as
  // needed, with the source moved aside.
  fs::rename(base_ + "/src", base_ + "/orig");
  const qvtest::RunResult unpacked =
      Qvzip(base_, {"MD", "UNPACK", "P.QVZ", "*", c.relative ? "out\\\\*.*" : "\\\\*.*"});
  EXPECT_EQ(unpacked.exitCode, 0) << unpacked.out << unpacked.err;
  const std::string back = c.relative ? base_ + "/out/src/" : base_ + "/src/";
  std::set<std::string> found;
  if (fs::exists(back)) {
    for (const auto& entry : fs::recursive_directory_iterator(back)) {
      if (entry.is_regular_file()) found.insert(fs::relative(entry.path(), back).string());
    }
  }
  EXPECT_EQ(found, c.packed) << packed.out << unpacked.out;
  for (const std::string& name : c.packed) {
    if (!found.count(name)) continue;
    EXPECT_TRUE(qvtest::ReadFile(back + name) == Selectable().at(name)) << name << " differs";
    EXPECT_EQ(Seconds(fs::last_write_time(back + name)), Seconds(fs::last_write_time(base_ + "/orig/" + name))) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, PackTreeTest,
    ::testing::Values(
        TreeCase{"Nested", {"PACK", "src\\\\*.*", "P.QVZ"}, "", "", All()},
        TreeCase{"Relative", {"RELATIVE", "PACK", "src\\\\*.*", "P.QVZ"}, "", "", All(), true},
        TreeCase{"Stored", {"STORE", "src\\\\*.*", "P.QVZ"}, "", "", All()},
        TreeCase{"LzwInSizeVolumes", {"SIZE", "64", "LZW", "PACK", "src\\\\*.*", "P.QVZ"}, "", "", All()},
        TreeCase{"MaskListAtEveryLevel", {"PACK", "src\\\\*.TXT;*.DOC", "P.QVZ"}, "", "", Only({".TXT", ".DOC"})},
        TreeCase{"ListFileLine", {"PACK", "^LIST.TXT", "P.QVZ"}, "src\\\\*.DOC\n", "", Only({".DOC"})},
        TreeCase{"PromptAnswers",
                 {"PROMPT", "PACK", "src\\\\*.TXT", "P.QVZ"},
                 "",
                 "src\\\\*.BIN\n\n",
                 Only({".TXT", ".BIN"})},
        TreeCase{"TwoSpecsOfOneRun",
                 {"PACK", "^LIST.TXT", "P.QVZ"},
                 "src\\sub\\\\*.BIN\nsrc\\other\\\\*.*\n",
                 "",
                 {"sub/deep/D.BIN", "other/F.DOC"}}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

// The pack written inside the tree it packs, with its volumes, packed
// twice: neither run packs the pack, the old one's volumes or a file of
// its own, but a file of the user's named like a later volume is packed.
TEST_F(PackTreeTest, ThePackInsideTheTreeIsNeverPacked) {
  qvtest::WriteFile(base_ + "/src/sub/P.009", "no volume\n");
  for (int run = 0; run < 2; ++run) {
    const qvtest::RunResult packed = Qvzip(base_, {"SIZE", "64", "STORE", "src\\\\*.*", "src\\sub\\P.001"});
    ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
    EXPECT_EQ(packed.out.find("sub\\P.00"), packed.out.find("sub\\P.009 ")) << "run " << run << "\n" << packed.out;
    EXPECT_NE(packed.out.find("sub\\P.009 "), std::string::npos) << packed.out;
    EXPECT_EQ(packed.out.find("QVTMP"), std::string::npos) << packed.out;
    EXPECT_NE(packed.out.find(std::to_string(All().size() + 1) + " files processed"), std::string::npos) << packed.out;
  }
  EXPECT_TRUE(fs::exists(base_ + "/src/sub/P.004"));
  for (const auto& entry : fs::recursive_directory_iterator(base_ + "/src")) {
    EXPECT_EQ(entry.path().filename().string().find(".QV"), std::string::npos) << "left " << entry.path();
  }
}

}  // namespace
