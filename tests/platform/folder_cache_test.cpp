// Letter case resolution through the folder cache: the per-folder index and
// the held folder.
#include "platform/folder_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/drives.h"
#include "platform/host_files.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

class NameCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ResetPlatformLayer();
    ASSERT_TRUE(DrivesConfigure("C=" + dir_.path()));
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    savedCwd_ = cwd;
    std::free(cwd);
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(savedCwd_.c_str()), 0);
    qvtest::ResetPlatformLayer();
  }
  std::string Host(const std::string& relative) { return dir_ / relative; }
  void Create(const std::string& path) {
    int64_t handle = -1;
    ASSERT_EQ(PlatformOpenFile(path, {false, true, OpenCreate::CreateOrTruncate, OpenShare::None}, handle), 0) << path;
    PlatformCloseFile(handle);
  }
  std::string Resolved(const std::string& path) {
    HostPath host;
    EXPECT_EQ(PlatformResolvePath(path, host), 0);
    return host.path;
  }

  qvtest::TempDir dir_;
  std::string savedCwd_;
};

TEST_F(NameCaseTest, ComponentByComponent) {
  qvtest::MakeDirs(Host("Data/Sub"));
  qvtest::WriteFile(Host("Data/Sub/Report.txt"), "");
  EXPECT_EQ(Resolved("C:\\DATA\\SUB\\REPORT.TXT"), Host("Data/Sub/Report.txt"));
  EXPECT_EQ(Resolved("c:\\data\\sub\\report.txt"), Host("Data/Sub/Report.txt"));
  // What does not exist keeps its case as given.
  HostPath host;
  ASSERT_EQ(PlatformResolvePath("C:\\DATA\\New\\x.TXT", host), 0);
  EXPECT_EQ(host.path, Host("Data/New/x.TXT"));
  EXPECT_TRUE(host.parentMissing);
  ASSERT_EQ(PlatformResolvePath("C:\\DATA\\New.TXT", host), 0);
  EXPECT_FALSE(host.parentMissing);
  EXPECT_EQ(host.name, "New.TXT");
  EXPECT_EQ(host.parent, Host("Data"));
}

TEST_F(NameCaseTest, ExactNameFirstThenFirstInFindOrder) {
  for (const char* name : {"abc", "ABC", "Abc"}) qvtest::WriteFile(Host(name), name);
  EXPECT_EQ(Resolved("C:\\Abc"), Host("Abc"));
  EXPECT_EQ(Resolved("C:\\aBC"), Host("ABC"));
  EXPECT_EQ(NameCaseLookup(dir_.path(), "abC"), "ABC");
  EXPECT_EQ(NameCaseLookup(dir_.path(), "abcd"), "");
  // Only a-z fold.
  qvtest::WriteFile(Host("\xc3\xa4.txt"), "");
  EXPECT_EQ(NameCaseLookup(dir_.path(), "\xc3\x84.TXT"), "");
}

TEST_F(NameCaseTest, OwnChangesKeepTheIndex) {
  Create("C:\\first");
  EXPECT_EQ(NameCaseLookup(dir_.path(), "FIRST"), "first");
  int64_t builds = folderCache.rebuilds;
  for (int i = 0; i < 200; i++) Create("C:\\file" + std::to_string(i));
  EXPECT_EQ(NameCaseLookup(dir_.path(), "FILE199"), "file199");
  ASSERT_EQ(PlatformRenameFile("C:\\FILE7", "C:\\seven"), 0);
  EXPECT_EQ(NameCaseLookup(dir_.path(), "SEVEN"), "seven");
  EXPECT_EQ(NameCaseLookup(dir_.path(), "FILE7"), "");
  ASSERT_EQ(PlatformDeleteFile("C:\\FILE8"), 0);
  EXPECT_EQ(NameCaseLookup(dir_.path(), "FILE8"), "");
  ASSERT_EQ(PlatformCreateDirectory("C:\\Sub"), 0);
  EXPECT_EQ(NameCaseLookup(dir_.path(), "SUB"), "Sub");
  EXPECT_EQ(folderCache.rebuilds, builds);
}

TEST_F(NameCaseTest, ChangesBehindOurBackRebuildTheIndex) {
  qvtest::WriteFile(Host("one"), "");
  EXPECT_EQ(NameCaseLookup(dir_.path(), "ONE"), "one");
  qvtest::WriteFile(Host("two"), "");
  EXPECT_EQ(NameCaseLookup(dir_.path(), "TWO"), "two");
  ASSERT_EQ(::unlink(Host("one").c_str()), 0);
  EXPECT_EQ(NameCaseLookup(dir_.path(), "ONE"), "");
  // Removing the first of two variants leaves the other.
  qvtest::WriteFile(Host("Pair"), "");
  qvtest::WriteFile(Host("pair"), "");
  EXPECT_EQ(NameCaseLookup(dir_.path(), "PAIR"), "Pair");
  ASSERT_EQ(PlatformDeleteFile("C:\\Pair"), 0);
  EXPECT_EQ(NameCaseLookup(dir_.path(), "PAIR"), "pair");
}

TEST_F(NameCaseTest, ANameIsKnownMissingOnlyFromACurrentIndex) {
  qvtest::MakeDirs(Host("sub"));
  EXPECT_FALSE(NameCaseKnownMissing(dir_.path(), "NEW"));  // no index yet
  Create("C:\\first");
  EXPECT_TRUE(NameCaseKnownMissing(dir_.path(), "NEW"));
  EXPECT_FALSE(NameCaseKnownMissing(dir_.path(), "FIRST"));
  EXPECT_FALSE(NameCaseKnownMissing(dir_.path(), "Sub"));
  EXPECT_FALSE(NameCaseKnownMissing(Host("sub"), "NEW"));
  // Made behind our back: the index says nothing until it is read again,
  // and a file about to be made is found in the case it has.
  qvtest::WriteFile(Host("New"), "");
  EXPECT_FALSE(NameCaseKnownMissing(dir_.path(), "NEW"));
  EXPECT_EQ(Resolved("C:\\NEW"), Host("New"));
  Create("C:\\NEW");
  EXPECT_EQ(Resolved("C:\\new"), Host("New"));
}

TEST_F(NameCaseTest, AFolderReplacedWhileFilledIsReadOnceAgain) {
  qvtest::MakeDirs(Host("d"));
  for (const char* name : {"C:\\d\\a1", "C:\\d\\a2", "C:\\d\\a3"}) Create(name);
  // Behind our back: the folder moves away and another takes its name.
  ASSERT_EQ(::rename(Host("d").c_str(), Host("old").c_str()), 0);
  qvtest::MakeDirs(Host("d"));
  qvtest::WriteFile(Host("d/Name"), "");
  const int64_t builds = folderCache.rebuilds;
  for (const char* name : {"C:\\d\\b1", "C:\\d\\b2", "C:\\d\\b3", "C:\\d\\NAME"}) Create(name);
  EXPECT_EQ(folderCache.rebuilds, builds + 1);
  EXPECT_EQ(Resolved("C:\\d\\name"), Host("d/Name"));
  EXPECT_FALSE(qvtest::FileExists(Host("d/NAME")));
  EXPECT_TRUE(qvtest::FileExists(Host("old/a3")));
  EXPECT_FALSE(qvtest::FileExists(Host("old/b1")));
}

TEST_F(NameCaseTest, FilesOfAHeldFolderGoWhereItWasChecked) {
  qvtest::MakeDirs(Host("p/d"));
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);  // relative names take the quick way
  for (const char* name : {"p\\d\\a1", "p\\d\\a2", "p\\d\\a3"}) Create(name);
  ASSERT_GE(HeldFolderHandle(Host("p/d")), 0);
  // Behind our back: the parent moves away and another folder, holding a
  // variant of the next name, takes the path.
  ASSERT_EQ(::rename(Host("p").c_str(), Host("q").c_str()), 0);
  qvtest::MakeDirs(Host("p/d"));
  qvtest::WriteFile(Host("p/d/Name"), "theirs");
  Create("p\\d\\NAME");
  EXPECT_TRUE(qvtest::FileExists(Host("q/d/NAME")));
  EXPECT_EQ(qvtest::ReadFile(Host("p/d/Name")), "theirs");
  EXPECT_FALSE(qvtest::FileExists(Host("p/d/NAME")));
  // Once its folder is read again, the path leads to the new folder.
  EXPECT_EQ(Resolved("C:\\p\\d\\name"), Host("p/d/Name"));
}

}  // namespace
}  // namespace qv
