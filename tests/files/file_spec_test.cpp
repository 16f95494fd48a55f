/*
 * Checks how a typed file specification is split into a folder, a mask and a mask list. Split puts
 * the text into Mask and SplitFileSpec reworks that same spec in place, so ExpectStable can feed a
 * result back in. Relative specs are completed from the current directory, which is why the
 * fixture first moves into a temp folder and keeps its program path in current_.
 */
#include "files/file_spec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/fs.h"
#include "platform/drives.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

// Runs in a fresh current directory, restored afterwards.
class SplitFileSpecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ResetBaseLayers();
    saved_ = std::filesystem::current_path();
    ASSERT_TRUE(FsChangeDir(PlatformProgramPath(dir_.path())));
    // A space asks for the directory of the current drive. It is read back in the form that
    // SplitFileSpec will put in front of relative specs.
    current_ = FsCurrentDir(' ');
    ASSERT_FALSE(current_.empty());
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    qvtest::ResetBaseLayers();
  }

  static FileSpec Split(const std::string& text, bool quoted = false) {
    FileSpec spec;
    spec.Mask = text;
    SplitFileSpec(spec, quoted);
    return spec;
  }

  // Splitting the result again changes nothing.
  static void ExpectStable(const FileSpec& spec) {
    FileSpec again = spec;
    SplitFileSpec(again, false);
    EXPECT_EQ(again.Directory, spec.Directory);
    EXPECT_EQ(again.Mask, spec.Mask);
    EXPECT_EQ(again.MaskList, spec.MaskList);
  }

  qvtest::TempDir dir_;
  std::filesystem::path saved_;
  std::string current_;  // ends in "\"
};

TEST_F(SplitFileSpecTest, Examples) {
  const struct {
    std::string text;
    std::string directory;
    std::string mask;
    std::string maskList;
  } cases[] = {
      {"  D:\\X\\*.TXT  ", "D:\\X\\", "*.TXT", ""},
      {"\"C:\\My Files\\*.txt\"", "C:\\My Files\\", "*.txt", ""},
      {"*.TXT;*.DOC", current_, "*.*", "*.TXT;*.DOC"},
      {" *.txt; *.doc ", current_, "*.*", "*.TXT; *.DOC"},  // inner spaces kept
      {"\"A;B.TXT\"", current_, "A;B.TXT", ""},             // quoted: no mask list
      {"^LIST.TXT", current_, "^LIST.TXT", ""},
      {"^SUB\\LIST.TXT", current_, "^SUB\\LIST.TXT", ""},  // a list file stays whole
      {"", current_, "*.*", ""},
      {"SUB\\*.TXT", current_ + "SUB\\", "*.TXT", ""},
      {"SUB\\", current_ + "SUB\\", "*.*", ""},
      {"\\data\\*.txt", "\\data\\", "*.txt", ""},
      {"\\\\SRV\\SHARE\\*.TXT", "\\\\SRV\\SHARE\\", "*.TXT", ""},
      {"C:\\DATA\\\\*.TXT", "C:\\DATA\\\\", "*.TXT", ""},  // the recursion marker stays
  };
  for (const auto& c : cases) {
    const FileSpec spec = Split(c.text);
    EXPECT_EQ(spec.Directory, c.directory) << c.text;
    EXPECT_EQ(spec.Mask, c.mask) << c.text;
    EXPECT_EQ(spec.MaskList, c.maskList) << c.text;
    EXPECT_EQ(spec.ExcludedAttributes, 30);
    // Quoted cases are left out because their quotes are gone from the result: splitting A;B.TXT
    // again would turn it into a mask list. For the empty text, index 0 yields a null character
    // and is valid.
    if (c.text[0] != '"') ExpectStable(spec);
  }
}

TEST_F(SplitFileSpecTest, QuotedFlagTakesTheTextLiterally) {
  FileSpec spec = Split("^SUB\\LIST.TXT", true);
  // With the flag set, the caret has no special meaning and becomes part of the folder name, so
  // the text is split at its backslash.
  EXPECT_EQ(spec.Directory, current_ + "^SUB\\");
  EXPECT_EQ(spec.Mask, "LIST.TXT");
  spec = Split(" A;B ", true);
  EXPECT_EQ(spec.Mask, " A;B ");
  EXPECT_EQ(spec.MaskList, "");
}

TEST_F(SplitFileSpecTest, DriveRelativeUsesThatDrivesDirectory) {
  qvtest::MakeDirs(dir_ / "d/OLD");
  ASSERT_TRUE(DrivesConfigure("D=" + dir_ / "d"));
  // Sets the drive's directory directly, as a host path, without making D: the current drive.
  DriveFindMutable('D')->currentDir = dir_ / "d/OLD";
  FileSpec spec = Split("D:SUB\\*.TXT");
  EXPECT_EQ(spec.Directory, "D:\\OLD\\SUB\\");
  ExpectStable(spec);
  // An unmapped drive has no current directory: the rest stays relative.
  spec = Split("Q:SUB\\*.TXT");
  EXPECT_EQ(spec.Directory, "SUB\\");
  EXPECT_EQ(spec.Mask, "*.TXT");
}

TEST_F(SplitFileSpecTest, LongSpecs) {
  const std::string mask(255, 'A');
  FileSpec spec = Split(mask);
  EXPECT_EQ(spec.Directory, current_);
  // 255 characters is the longest mask expected to come through whole.
  EXPECT_EQ(spec.Mask, mask);
  // A relative directory completed from the current one is cut at 255.
  spec = Split(std::string(250, 'S') + "\\*.TXT");
  EXPECT_EQ(spec.Directory.size(), 255u);
  // The current directory stays whole in front, so the cut falls in the typed part.
  EXPECT_EQ(spec.Directory.substr(0, current_.size()), current_);
}

}  // namespace
}  // namespace qv
