/*
 * Checks reading and writing of INI files through the profile calls, down to the exact bytes left
 * on disk. Program paths on C: lead to a temporary directory, while win.ini and names without a
 * folder lead to the directory in QVZIP_HOME. The tests write a file with the host's calls and
 * read it through the profile calls, or the other way round, so both views must name the same
 * file. The last tests cover links, permissions and host calls that are made to fail.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/drives.h"
#include "platform/host_calls.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_ / "home";
    setenv("QVZIP_HOME", home_.c_str(), 1);
    qvtest::ResetPlatformLayer();
    // Maps C: to the temporary directory, so that "C:\\RT.INI" and dir_ / "RT.INI" are the same
    // file.
    DrivesConfigure("C=" + dir_.path());
  }
  void TearDown() override {
    unsetenv("QVZIP_HOME");
    qvtest::ResetPlatformLayer();
  }
  qvtest::TempDir dir_;
  std::string home_;
};

// Rows are numbered; a failing row names its number.
struct ReadRow {
  const char* content;  // nullptr: no file
  const char* section;
  const char* key;
  const char* def;
  const char* expected;
};

TEST_F(ProfileTest, ReadTable) {
  // Names match without regard to case or outer blanks, and the first match wins. Row 11 shows
  // that the search does not stop at the first [s]: that one has no k, so the later [S] supplies
  // 2. A pair of quotes is taken off and protects the blank inside it (row 3), while a lone quote
  // stays (rows 4 and 5). A key with an empty value gives an empty string and not the default (row
  // 14).
  const ReadRow rows[] = {
      /*  0 */ {"[s]\nk=v\n", "s", "k", "D", "v"},
      /*  1 */ {"[SeCtIoN]\nKeY=v\n", "section", "key", "D", "v"},
      /*  2 */ {"  [ s ]  \n  k  =  v w  \n", " s", "k ", "D", "v w"},
      /*  3 */ {"[s]\nk=\"quoted \"\n", "s", "k", "D", "quoted "},
      /*  4 */ {"[s]\nk=\"\n", "s", "k", "D", "\""},
      /*  5 */ {"[s]\nk=\"open\n", "s", "k", "D", "\"open"},
      /*  6 */ {"[s]\nk=\"\"\n", "s", "k", "D", ""},
      /*  7 */ {"[s]\nk=v\n", "s", "x", "D", "D"},
      /*  8 */ {"[s]\nk=v\n", "t", "k", "D", "D"},
      /*  9 */ {"[s]\nk=1\n[s]\nk=2\n", "s", "k", "D", "1"},
      /* 10 */ {"[s]\nk=1\nk=2\n", "s", "k", "D", "1"},
      /* 11 */ {"[s]\na=1\n[t]\nk=0\n[S]\nk=2\n", "s", "k", "D", "2"},
      /* 12 */ {"[s]\r\nk=v\r\n", "s", "k", "D", "v"},
      /* 13 */ {"k=v\n[s]\n", "s", "k", "D", "D"},
      /* 14 */ {"[s]\nk=\n", "s", "k", "D", ""},
      /* 15 */ {"[s]\nk=v", "s", "k", "D", "v"},
      /* 16 */ {"[s]\nk=a=b\n", "s", "k", "D", "a=b"},
      /* 17 */ {nullptr, "s", "k", "D", "D"},
      /* 18 */ {"[s]\n; k=comment\nk\nk=v\n", "s", "k", "D", "v"},
      /* 19 */ {"[s] trailing\nk=v\n", "s", "k", "D", "v"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    // The file is made in lower case but asked for as READ, so each row with a file also relies on
    // lookup without regard to case.
    std::string file = dir_ / ("read" + std::to_string(i) + ".ini");
    if (rows[i].content) qvtest::WriteFile(file, rows[i].content);
    EXPECT_EQ(
        PlatformPrivateProfileRead(rows[i].section, rows[i].key, rows[i].def, "C:\\READ" + std::to_string(i) + ".INI"),
        rows[i].expected);
  }
}

struct WriteRow {
  const char* before;  // nullptr: no file
  const char* section;
  const char* key;
  // nullopt removes the key, whereas an empty string keeps it with nothing after the '=' (row 11).
  std::optional<std::string> value;
  bool ok;
  const char* after;  // nullptr: no file
};

TEST_F(ProfileTest, WriteTable) {
  // A changed line keeps the file's spelling of the key but loses its blanks: " KEY = 1" becomes
  // "KEY=2" in row 9. A new key goes behind the last filled line of its section, before the blank
  // line that parts it from the next (row 2). Line ends follow those in the file (rows 7 and 8). A
  // refused call leaves the file as it was; a '[' is refused only where it starts the key, leading
  // blanks aside (rows 17 and 21).
  const WriteRow rows[] = {
      /*  0 created */ {nullptr, "s", "k", "v", true, "[s]\nk=v\n"},
      /*  1 in place */ {"; c\n[s]\na=1\nk=old\nb=2\n", "s", "k", "new", true, "; c\n[s]\na=1\nk=new\nb=2\n"},
      /*  2 end of section */ {"[s]\na=1\n\n[t]\nb=2\n", "s", "k", "v", true, "[s]\na=1\nk=v\n\n[t]\nb=2\n"},
      /*  3 new section */ {"[t]\nb=2\n", "s", "k", "v", true, "[t]\nb=2\n\n[s]\nk=v\n"},
      /*  4 removed */ {"[s]\nk=v\nb=2\n", "s", "k", std::nullopt, true, "[s]\nb=2\n"},
      /*  5 nothing to remove */ {"[s]\nb=2\n", "s", "k", std::nullopt, true, "[s]\nb=2\n"},
      /*  6 no file, nothing to remove */ {nullptr, "s", "k", std::nullopt, true, nullptr},
      /*  7 CR LF kept */ {"[s]\r\nk=1\r\n", "s", "k", "2", true, "[s]\r\nk=2\r\n"},
      /*  8 CR LF added */ {"[s]\r\nk=1\r\n", "s", "j", "2", true, "[s]\r\nk=1\r\nj=2\r\n"},
      /*  9 case */ {"[S]\n KEY = 1\n", "s", "key", "2", true, "[S]\nKEY=2\n"},
      /* 10 first match */ {"[s]\nk=1\nk=2\n", "s", "k", "3", true, "[s]\nk=3\nk=2\n"},
      /* 11 empty value */ {"[s]\nk=1\n", "s", "k", "", true, "[s]\nk=\n"},
      /* 12 blanks kept in the file */ {nullptr, "s", "k", " v ", true, "[s]\nk= v \n"},
      /* 13 no trailing line end */ {"[s]\nk=1", "s", "j", "2", true, "[s]\nk=1\nj=2\n"},
      /* 14 refused: value line break */ {"[s]\n", "s", "k", "a\n[t]", false, "[s]\n"},
      /* 15 refused: CR in value */ {"[s]\n", "s", "k", "a\rb", false, "[s]\n"},
      /* 16 refused: key with = */ {"[s]\n", "s", "a=b", "v", false, "[s]\n"},
      /* 17 refused: key with [ */ {"[s]\n", "s", " [t]", "v", false, "[s]\n"},
      /* 18 refused: section line break */ {"[s]\n", "s]\n[t", "k", "v", false, "[s]\n"},
      /* 19 refused: key line break */ {"[s]\n", "s", "k\n", "v", false, "[s]\n"},
      /* 20 refused even to remove */ {"[s]\nk=1\n", "s", "k\n", std::nullopt, false, "[s]\nk=1\n"},
      /* 21 key with [ inside is fine */ {nullptr, "s", "a[1]", "v", true, "[s]\na[1]=v\n"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    std::string file = dir_ / ("WRITE" + std::to_string(i) + ".INI");
    if (rows[i].before) qvtest::WriteFile(file, rows[i].before);
    EXPECT_EQ(PlatformPrivateProfileWrite(rows[i].section, rows[i].key, rows[i].value,
                                          "C:\\WRITE" + std::to_string(i) + ".INI"),
              rows[i].ok);
    if (rows[i].after) {
      EXPECT_EQ(qvtest::ReadFile(file), rows[i].after);
    } else {
      // Only row 6 gets here: removing a key from a file that does not exist must not create one.
      EXPECT_FALSE(qvtest::FileExists(file));
    }
  }
}

TEST_F(ProfileTest, WrittenValuesReadBack) {
  const char* values[] = {"C:\\CFG\\X.INI", "\"quoted\"", "with = sign", "; not a comment", "[x]"};
  for (const char* value : values) {
    ASSERT_TRUE(PlatformPrivateProfileWrite("QUORVANE", "KEY", std::string(value), "C:\\RT.INI"));
    std::string expected = value;
    // The quotes are written to the file as given; it is the read that takes them off.
    if (expected == "\"quoted\"") expected = "quoted";
    EXPECT_EQ(PlatformPrivateProfileRead("quorvane", "key", "", "C:\\RT.INI"), expected);
  }
  // Every pass replaced the same line, so only the last value is left. "[x]" is no section header
  // here because the line begins with the key.
  EXPECT_EQ(qvtest::ReadFile(dir_ / "RT.INI"), "[QUORVANE]\nKEY=[x]\n");
}

TEST_F(ProfileTest, WinIniAndFolderlessNamesLiveInTheConfigurationHome) {
  EXPECT_EQ(PlatformProfileRead("QUORVANE", "QUORVANE", "none"), "none");
  ASSERT_TRUE(PlatformProfileWrite("QUORVANE", "QUORVANE", std::string("C:\\CFG\\X.INI")));
  EXPECT_EQ(qvtest::ReadFile(home_ + "/win.ini"), "[QUORVANE]\nQUORVANE=C:\\CFG\\X.INI\n");
  EXPECT_EQ(PlatformProfileRead("quorvane", "quorvane", ""), "C:\\CFG\\X.INI");

  // A name without a folder goes to the configuration home, not to the directory behind C:.
  ASSERT_TRUE(PlatformPrivateProfileWrite("QUORVANE", "TEMP", std::string("1"), "QV.INI"));
  EXPECT_EQ(qvtest::ReadFile(home_ + "/QV.INI"), "[QUORVANE]\nTEMP=1\n");
  EXPECT_EQ(PlatformPrivateProfileRead("QUORVANE", "TEMP", "", "QV.INI"), "1");
  EXPECT_TRUE(PlatformPrivateProfileFlush("QV.INI"));
}

TEST_F(ProfileTest, LetterlessProgramPaths) {
  std::string program = dir_.path();
  // Turns the host path into one with backslashes and no drive letter, so "/tmp/a" would become
  // "\\tmp\\a".
  for (char& c : program) {
    if (c == '/') c = '\\';
  }
  ASSERT_TRUE(PlatformPrivateProfileWrite("s", "k", std::string("v"), program + "\\sub.ini"));
  EXPECT_EQ(qvtest::ReadFile(dir_ / "sub.ini"), "[s]\nk=v\n");
  // Another case of the same name is the same file.
  EXPECT_EQ(PlatformPrivateProfileRead("s", "k", "", program + "\\SUB.INI"), "v");
  // A folder that is not there: nothing to read, nothing written.
  EXPECT_FALSE(PlatformPrivateProfileWrite("s", "k", std::string("v"), program + "\\missing\\x.ini"));
  EXPECT_FALSE(qvtest::FileExists(dir_ / "missing"));
}

TEST_F(ProfileTest, ThroughASymbolicLinkTheTargetIsReplaced) {
  qvtest::MakeDirs(dir_ / "real");
  qvtest::WriteFile(dir_ / "real/target.ini", "[s]\nk=1\n");
  // An unusual mode, so that the check below can tell whether the replaced file kept its
  // permissions.
  ASSERT_EQ(chmod((dir_ / "real/target.ini").c_str(), 0640), 0);
  // The relative target counts from the folder of the link, not from the working directory.
  std::filesystem::create_symlink("real/target.ini", dir_ / "link.ini");

  ASSERT_TRUE(PlatformPrivateProfileWrite("s", "k", std::string("2"), "C:\\LINK.INI"));
  // Renaming a new file onto the link's own name would have replaced the link and left the target
  // with its old value.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.ini"));
  EXPECT_EQ(qvtest::ReadFile(dir_ / "real/target.ini"), "[s]\nk=2\n");
  struct stat st;
  ASSERT_EQ(stat((dir_ / "real/target.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A link to a file not made yet: the file is made where the link points.
  std::filesystem::create_symlink("real/new.ini", dir_ / "dangling.ini");
  ASSERT_TRUE(PlatformPrivateProfileWrite("s", "k", std::string("3"), "C:\\DANGLING.INI"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "dangling.ini"));
  EXPECT_EQ(qvtest::ReadFile(dir_ / "real/new.ini"), "[s]\nk=3\n");
}

TEST_F(ProfileTest, ReadOnlyFileIsNotWritten) {
  qvtest::WriteFile(dir_ / "ro.ini", "[s]\nk=1\n");
  ASSERT_EQ(chmod((dir_ / "ro.ini").c_str(), 0444), 0);
  // A rename needs write permission on the folder, not on the file it replaces, so the refusal has
  // to come from the file's own mode.
  EXPECT_FALSE(PlatformPrivateProfileWrite("s", "k", std::string("2"), "C:\\RO.INI"));
  EXPECT_EQ(qvtest::ReadFile(dir_ / "ro.ini"), "[s]\nk=1\n");
  EXPECT_EQ(PlatformPrivateProfileRead("s", "k", "", "C:\\RO.INI"), "1");
}

TEST_F(ProfileTest, FailedWriteLeavesTheFileWhole) {
  qvtest::WriteFile(dir_ / "full.ini", "[s]\nk=1\n");
  struct Fault {
    HostCall call;
    int error;
  } faults[] = {{HostCall::Write, ENOSPC}, {HostCall::Write, EIO}, {HostCall::Rename, EROFS}, {HostCall::Read, EIO}};
  for (const Fault& fault : faults) {
    // Clears the fault of the pass before, so that each pass fails through its own call alone.
    HostCallsReset();
    HostFailCall(fault.call, 1, fault.error);
    EXPECT_FALSE(PlatformPrivateProfileWrite("s", "k", std::string("2"), "C:\\FULL.INI"));
    EXPECT_EQ(qvtest::ReadFile(dir_ / "full.ini"), "[s]\nk=1\n");
  }
  HostCallsReset();
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    // Counts the names that begin with full.ini, the file itself included, so a leftover such as
    // "full.ini.x" would make it 2.
    if (e.path().filename().string().find("full.ini") == 0) ++entries;
  }
  EXPECT_EQ(entries, 1u);  // no temporary file left
}

}  // namespace
}  // namespace qv
