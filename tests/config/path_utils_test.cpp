/*
 * Tests the path helpers as pure text functions first, through tables of inputs and expected
 * parts, and then PathFull and ProgramDir against real folders. PathFull depends on the current
 * drive and on each drive's own current directory, so its fixture maps temporary folders as C: and
 * D: and changes into them before a test runs. The drive mapping and the current directory are
 * shared by the whole process, which is why they are put back after use.
 */
#include "config/path_utils.h"

#include <gtest/gtest.h>
#include <filesystem>

#include "files/fs.h"
#include "platform/drives.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

TEST(PathUtilsTest, Trim) {
  EXPECT_EQ(PathTrim("  A B  "), "A B");
  EXPECT_EQ(PathTrim("   "), "");
  EXPECT_EQ(PathTrim(""), "");
  EXPECT_EQ(PathTrim("\tA\t"), "\tA\t");  // only spaces
  EXPECT_EQ(PathTrimUpper(" a.txt "), "A.TXT");
  EXPECT_EQ(PathTrimUpper("\xE4z"), "\xE4Z");  // a-z only
}

// The position counts from 1 and is that of the last dot after the last slash or backslash; 0
// means no extension. In "FILE.TXT" the dot is the fifth character, while the dot in "DIR.X\FILE"
// belongs to the directory and does not count.
TEST(PathUtilsTest, ExtensionTable) {
  struct Row {
    const char* path;
    int pos;
    const char* ext;
    const char* upper;
  } rows[] = {
      /*  0 */ {"FILE.TXT", 5, ".TXT", "TXT"},
      /*  1 */ {"DIR.X\\FILE", 0, "", ""},
      /*  2 */ {"DIR/FILE", 0, "", ""},
      /*  3 */ {"DIR.X/FILE", 0, "", ""},
      /*  4 */ {"FILE.", 5, ".", ""},
      /*  5 */ {".PROFILE", 1, ".PROFILE", "PROFILE"},
      /*  6 */ {"data.qvz", 5, ".qvz", "QVZ"},
      /*  7 */ {"A.B.c", 4, ".c", "C"},
      /*  8 */ {"C:FILE", 0, "", ""},
      /*  9 */ {"C:.TXT", 3, ".TXT", "TXT"},  // a ":" does not stop the scan
      /* 10 */ {"", 0, "", ""},
      /* 11 */ {"\\DIR\\", 0, "", ""},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(PathExtPos(rows[i].path), rows[i].pos);
    EXPECT_EQ(PathExtOf(rows[i].path), rows[i].ext);
    EXPECT_EQ(PathExtUpper(rows[i].path), rows[i].upper);
  }
}

// The drive runs to the last colon, so "A:B:C.D" has the drive "A:B:". A path that is just "." or
// ".." counts as a directory and gains a backslash, whereas ".PROFILE" is all extension with an
// empty name.
TEST(PathUtilsTest, SplitTable) {
  struct Row {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  } rows[] = {
      /*  0 */ {"C:\\DATA\\REPORT.TXT", "C:", "\\DATA\\", "REPORT", ".TXT"},
      /*  1 */ {"C:FILE.TXT", "C:", "", "FILE", ".TXT"},
      /*  2 */ {"\\\\SRV\\SHARE\\F.TXT", "", "\\\\SRV\\SHARE\\", "F", ".TXT"},
      /*  3 */ {"SUB\\FILE", "", "SUB\\", "FILE", ""},
      /*  4 */ {"..", "", "..\\", "", ""},
      /*  5 */ {".", "", ".\\", "", ""},
      /*  6 */ {".PROFILE", "", "", "", ".PROFILE"},
      /*  7 */ {"  NAME.EXT  ", "", "", "NAME", ".EXT"},
      /*  8 */ {"NAME", "", "", "NAME", ""},
      /*  9 */ {"C:", "C:", "", "", ""},
      /* 10 */ {"C:\\", "C:", "\\", "", ""},
      /* 11 */ {"C:\\DATA\\", "C:", "\\DATA\\", "", ""},
      /* 12 */ {"DIR.X\\FILE", "", "DIR.X\\", "FILE", ""},
      /* 13 */ {"\\home\\ann\\report.txt", "", "\\home\\ann\\", "report", ".txt"},
      /* 14 */ {"A:B:C.D", "A:B:", "", "C", ".D"},
      /* 15 */ {"FILE.", "", "", "FILE", "."},
      /* 16 */ {"C:\\A\\..\\B.TXT", "C:", "\\A\\..\\", "B", ".TXT"},
      /* 17 */ {"", "", "", "", ""},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    PathParts p = PathSplit(rows[i].path);
    EXPECT_EQ(p.Drive, rows[i].drive);
    EXPECT_EQ(p.Dir, rows[i].dir);
    EXPECT_EQ(p.Name, rows[i].name);
    EXPECT_EQ(p.Ext, rows[i].ext);
    // The two shorter helpers must agree with the split: drive and directory joined give one
    // result, name and extension the other.
    EXPECT_EQ(PathDirOf(rows[i].path), std::string(rows[i].drive) + rows[i].dir);
    EXPECT_EQ(PathNameExtOf(rows[i].path), std::string(rows[i].name) + rows[i].ext);
  }
  // Field limits: name and extension at most 250.
  PathParts p = PathSplit(std::string(254, 'N') + ".X");
  EXPECT_EQ(p.Name.size(), 250u);
  // The extension starts at the last dot, so of 254 dots just one is extension and the others fall
  // to the name.
  p = PathSplit("A" + std::string(254, '.'));
  EXPECT_EQ(p.Ext.size(), 1u);
}

TEST(PathUtilsTest, ForceExtAndJoin) {
  struct ExtRow {
    const char* path;
    const char* ext;
    const char* expected;
  } extRows[] = {
      {"REPORT.TXT", "TMP", "REPORT.TMP"}, {"REPORT.TXT", "", "REPORT."}, {"NAME", "~TXT", "NAME.~TXT"},
      {"NAME", ".QVZ", "NAME.QVZ"},        {" A.B ", "C", "A.C"},         {"DIR.X\\FILE", "BAK", "DIR.X\\FILE.BAK"},
      {"FILE.", "QWA", "FILE.QWA"},
  };
  // A dot is put in when the new extension lacks one, so "TMP" and ".QVZ" both end up with a
  // single dot. An empty extension still leaves the dot: "REPORT.TXT" becomes "REPORT.".
  for (const ExtRow& row : extRows) EXPECT_EQ(PathForceExt(row.path, row.ext), row.expected) << row.path;
  // 254 letters, a dot and "TXT" make 258 characters, cut to 255.
  EXPECT_EQ(PathForceExt(std::string(254, 'A'), "TXT").size(), 255u);

  struct JoinRow {
    const char* dir;
    const char* name;
    const char* expected;
  } joinRows[] = {
      {"C:\\A", "B", "C:\\A\\B"},   {"C:\\A\\", "D:X", "D:X"}, {"", "B", "B"},
      {"C:\\A", "\\B", "\\B"},      {"C:\\A", "/B", "/B"},     {"C:\\A/", "B", "C:\\A/\\B"},
      {"C:\\A\\", "B", "C:\\A\\B"}, {"C:", "B", "C:\\B"},      {"C:\\A", "", "C:\\A\\"},
  };
  // A name that has a drive or starts with either kind of slash replaces the directory altogether.
  // Only a backslash counts as an existing separator, so "C:\A/" and "B" give "C:\A/\B"; an empty
  // directory adds none.
  for (const JoinRow& row : joinRows)
    EXPECT_EQ(PathJoin(row.dir, row.name), row.expected) << row.dir << " " << row.name;
  EXPECT_EQ(PathJoin(std::string(200, 'D'), std::string(100, 'N')).size(), 255u);
}

// PathFull on drives mapped through QVZIP_DRIVES: C: is a folder holding
// WORK, D: another one whose current directory is D:\DEEP.
class PathFullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCwd_ = std::filesystem::current_path();
    qvtest::MakeDirs(dir_ / "c/WORK");
    qvtest::MakeDirs(dir_ / "d/DEEP");
    qvtest::MakeDirs(dir_ / "plain");
    // Each entry maps a drive letter to a host folder, with semicolons between entries.
    ASSERT_TRUE(DrivesConfigure("C=" + dir_.path() + "/c;D=" + dir_.path() + "/d"));
    // D: is changed first so that C: ends as the current drive, while D: keeps \DEEP as its own
    // directory; the rows "D:SUB" and "d:" rely on that.
    ASSERT_TRUE(FsChangeDir("D:\\DEEP\\"));
    ASSERT_TRUE(FsChangeDir("C:\\WORK\\"));
    ASSERT_EQ(FsCurrentDir(' '), "C:\\WORK\\");
  }
  void TearDown() override {
    qvtest::ResetBaseLayers();
    // Members are destroyed after TearDown, so the process has left the temporary folders before
    // dir_ goes.
    std::filesystem::current_path(savedCwd_);
  }
  qvtest::TempDir dir_;
  std::filesystem::path savedCwd_;
};

TEST_F(PathFullTest, CurrentDirectoryOnC) {
  // Steps above the root are dropped: "..\..\..\X" from C:\WORK gives "C:\X". Going up to the root
  // keeps its backslash ("C:\A\.." gives "C:\"), but a deeper result has none ("C:\A\B\.." gives
  // "C:\A"). A final dot is removed except directly after the root, so "C:\." stays as it is.
  struct Row {
    std::string name;
    std::string full;
  } rows[] = {
      /*  0 */ {"REPORT.TXT", "C:\\WORK\\REPORT.TXT"},
      /*  1 */ {"..\\X", "C:\\X"},
      /*  2 */ {"\\A\\.\\B", "C:\\A\\B"},
      /*  3 */ {"D:SUB", "D:\\DEEP\\SUB"},
      /*  4 */ {"C:\\..\\X", "C:\\X"},
      /*  5 */ {"  \"C:\\My Dir\\x y.txt\"  ", "C:\\My Dir\\x y.txt"},
      /*  6 */ {"", "C:\\WORK\\"},
      /*  7 */ {".", "C:\\WORK"},
      /*  8 */ {"C:\\DATA\\.", "C:\\DATA"},
      /*  9 */ {"C:\\WORK\\FILE.", "C:\\WORK\\FILE"},
      /* 10 */ {"C:\\.", "C:\\."},
      /* 11 */ {"c:\\a\\b\\..\\..\\..\\x", "C:\\x"},
      /* 12 */ {"..\\..\\..\\X", "C:\\X"},
      /* 13 */ {"C:\\A\\..", "C:\\"},
      /* 14 */ {"C:\\A\\B\\..", "C:\\A"},
      /* 15 */ {"/A/B", "C:\\A\\B"},
      /* 16 */ {"\\\\SRV\\SHARE\\F", "\\\\SRV\\SHARE\\F"},
      /* 17 */ {"//SRV/SHARE/F", "\\\\SRV\\SHARE\\F"},
      /* 18 */ {"A..B\\...\\c.d", "C:\\WORK\\A..B\\...\\c.d"},
      /* 19 */ {"\"C:\\X", "C:\\X"},
      /* 20 */ {"d:", "D:\\DEEP\\"},
      /* 21 */ {"D:\\", "D:\\"},
      /* 22 */ {".\\A\\.\\.\\B\\", "C:\\WORK\\A\\B\\"},
      /* 23 */ {"SUB\\..\\..", "C:\\"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(PathFull(rows[i].name), rows[i].full) << "row " << i;
  }
}

TEST_F(PathFullTest, UnreadableDriveFallsBackToItsLetter) {
  // Cleared first, so that a value other than 0 afterwards must come from this call.
  FsLastError = 0;
  EXPECT_EQ(PathFull("Q:X"), "Q:\\X");
  EXPECT_NE(FsLastError, 0);  // why the drive's directory could not be read
}

TEST_F(PathFullTest, LongResultsKeepTheirLastCharacter) {
  // The input has 3 + 300 + 1 = 304 characters. The cut to 255 may not simply drop the end, since
  // the closing B has to survive along with the start.
  std::string full = PathFull("C:\\" + std::string(300, 'A') + "B");
  EXPECT_EQ(full.size(), 255u);
  EXPECT_EQ(full.back(), 'B');
  EXPECT_EQ(full.substr(0, 4), "C:\\A");
}

TEST_F(PathFullTest, LetterlessCurrentDirectory) {
  std::string plain = dir_.path() + "/plain";
  for (char& c : plain) {
    if (c == '/') c = '\\';
  }
  // A rooted path would stay on the current drive C:, so leave it on the host's side.
  std::filesystem::current_path(dir_ / "plain");
  // The folder lies outside both mapped drives, so the current directory is reported without a
  // letter.
  ASSERT_EQ(FsCurrentDir(' '), plain + "\\");
  // Without a letter the root is a lone backslash, and climbing past it stops there as it does on
  // a drive.
  struct Row {
    std::string name;
    std::string full;
  } rows[] = {
      {"x", plain + "\\x"},   {"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\x", "\\x"},
      {"\\a\\..\\b", "\\b"},  {"\\..", "\\"},
      {"\\", "\\"},           {"/a/./b", "\\a\\b"},
      {"C:X", "C:\\WORK\\X"},  // C: remembers its own current directory
  };
  for (const Row& row : rows) EXPECT_EQ(PathFull(row.name), row.full) << row.name;
}

TEST(ProgramDirTest, DirectoryOfTheRunningProgram) {
  std::string host = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string hostDir = host.substr(0, host.rfind('/'));
  std::string expected = hostDir + "\\";
  for (char& c : expected) {
    if (c == '/') c = '\\';
  }
  // Starts without any mapping, so the expected path is the plain host directory with backslashes
  // and no letter.
  DrivesReset();
  unsetenv("QVZIP_DRIVES");
  EXPECT_EQ(ProgramDir(), expected);

  // Run from a folder mapped as A:, the program's drive is A:.
  ASSERT_TRUE(DrivesConfigure("A=" + hostDir));
  // The mapped folder is itself the root of A:, so nothing but the root remains of the path.
  EXPECT_EQ(ProgramDir(), "A:\\");
  DrivesReset();
}

}  // namespace
}  // namespace qv
