/*
 * Exercises the registry calls, which keep their values in one REGEDIT4 text file below the folder
 * named by QVZIP_HOME. Each test gets its own temporary home and a reset platform layer, then
 * writes through the calls and checks what they read back or the exact bytes of the file. Some
 * tests plant the file by hand first, so that parsing is tried on text the calls did not write.
 * The others cover refused input and failing host calls, after which the file on disk must be as
 * it was.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/host_calls.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

constexpr RegistryRoot kCU = RegistryRoot::CurrentUser;
constexpr RegistryRoot kLM = RegistryRoot::LocalMachine;
constexpr RegistryRoot kCR = RegistryRoot::ClassesRoot;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_ / "home/config";  // not there yet: the first write makes it
    // Set before the reset, so whatever the layer looks up afterwards finds this test's home.
    setenv("QVZIP_HOME", home_.c_str(), 1);
    qvtest::ResetPlatformLayer();
  }
  void TearDown() override {
    // The variable belongs to the whole process, so leaving it set would point later tests at this
    // test's folder.
    unsetenv("QVZIP_HOME");
    qvtest::ResetPlatformLayer();
  }
  std::string RegFile() const { return home_ + "/registry.reg"; }
  qvtest::TempDir dir_;
  std::string home_;
};

TEST_F(RegistryTest, RoundTripsWithEscapesAndCase) {
  // Each row is written with one spelling and read with another, so a lookup that minds case or a
  // closing backslash would fail.
  struct Row {
    RegistryRoot root;
    const char* key;  // as written
    const char* name;
    const char* value;
    const char* readKey;  // as read back
    const char* readName;
    // A backslash or quote inside a name or value gets a backslash before it, and an empty name is
    // written as a bare @ without quotes.
    const char* line;  // the line in the file
  } rows[] = {
      /* 0 */ {kCU, "SOFTWARE\\QUORVANE\\", "QUORVANE", "C:\\CFG\\QV.INI", "software\\quorvane", "quorvane",
               "\"QUORVANE\"=\"C:\\\\CFG\\\\QV.INI\""},
      /* 1 */ {kCR, ".qvz", "", "QuorvaneZip", ".QVZ\\", "", "@=\"QuorvaneZip\""},
      /* 2 */
      {kCR, "QuorvaneZip\\shell\\open\\command", "", "\\prog\\qvzip UNPACK \"%1\" *.*",
       "quorvanezip\\SHELL\\open\\command\\", "", "@=\"\\\\prog\\\\qvzip UNPACK \\\"%1\\\" *.*\""},
      /* 3 */
      {kLM, "Software\\Quorvane", "Say \"hi\"", "", "SOFTWARE\\QUORVANE", "say \"HI\"", "\"Say \\\"hi\\\"\"=\"\""},
      /* 4 */ {kCU, "A", "trailing\\", "ends in \\", "a", "TRAILING\\", "\"trailing\\\\\"=\"ends in \\\\\""},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const auto& row = rows[i];
    ASSERT_TRUE(PlatformRegistryWrite(row.root, row.key, row.name, row.value));
    // Starts non-empty so that row 3, whose value is an empty string, passes only if the read
    // really assigns.
    std::string value = "stale";
    EXPECT_TRUE(PlatformRegistryRead(row.root, row.readKey, row.readName, value));
    EXPECT_EQ(value, row.value);
    EXPECT_TRUE(PlatformRegistryKeyExists(row.root, row.readKey));
    // The line is searched for with a line break on both sides, so a match inside a longer line
    // does not count.
    EXPECT_NE(qvtest::ReadFile(RegFile()).find(std::string("\n") + row.line + "\n"), std::string::npos)
        << qvtest::ReadFile(RegFile());
  }
  // The roots are kept apart.
  std::string value;
  EXPECT_FALSE(PlatformRegistryRead(kLM, ".qvz", "", value));
  // This key does exist under the current user since row 0, so the read fails on the value name
  // and not on a missing section.
  EXPECT_FALSE(PlatformRegistryRead(kCU, "Software\\Quorvane", "say \"hi\"", value));
}

TEST_F(RegistryTest, FileLayout) {
  ASSERT_TRUE(PlatformRegistryWrite(kCU, "SOFTWARE\\QUORVANE\\", "QUORVANE", "C:\\QV.INI"));
  ASSERT_TRUE(PlatformRegistryWrite(kCR, ".qvz", "", "QuorvaneZip"));
  // Finds the section made by the first write despite the other case, so Other joins it and no
  // second section is opened at the end.
  ASSERT_TRUE(PlatformRegistryWrite(kCU, "software\\quorvane", "Other", "1"));
  // Replaces only the data: the entry keeps the spelling QUORVANE and its place before Other.
  ASSERT_TRUE(PlatformRegistryWrite(kCU, "Software\\Quorvane", "quorvane", "D:\\QV.INI"));
  // A key created without values is saved as a bare section header, which is enough for it to
  // exist.
  ASSERT_TRUE(PlatformRegistryCreateKey(kCR, "QuorvaneZip\\shell\\open\\command"));
  EXPECT_EQ(qvtest::ReadFile(RegFile()),
            "REGEDIT4\n"
            "\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\QUORVANE]\n"
            "\"QUORVANE\"=\"D:\\\\QV.INI\"\n"
            "\"Other\"=\"1\"\n"
            "\n"
            "[HKEY_CLASSES_ROOT\\.qvz]\n"
            "@=\"QuorvaneZip\"\n"
            "\n"
            "[HKEY_CLASSES_ROOT\\QuorvaneZip\\shell\\open\\command]\n");
}

TEST_F(RegistryTest, OtherValueTypesAreKeptAndAreNotStrings) {
  qvtest::MakeDirs(home_);
  qvtest::WriteFile(RegFile(),
                    "REGEDIT4\r\n"
                    "; exported by hand\r\n"
                    "\r\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Quorvane]\r\n"
                    "\"Count\"=dword:00000001\r\n"
                    "\"Blob\"=hex:00,01,02,\\\r\n"
                    "  03,04\r\n"
                    "\"QUORVANE\"=\"C:\\\\QV.INI\"\r\n"
                    "\"Broken\"=\"no end\r\n");
  std::string value;
  EXPECT_FALSE(PlatformRegistryRead(kLM, "Software\\Quorvane", "Count", value));
  EXPECT_FALSE(PlatformRegistryRead(kLM, "Software\\Quorvane", "Blob", value));
  // The data opens a quote that never closes, so it is no string, and the read fails instead of
  // giving part of the text.
  EXPECT_FALSE(PlatformRegistryRead(kLM, "Software\\Quorvane", "Broken", value));
  // This entry follows a hex value of two lines, so finding it shows that the continuation line is
  // passed over correctly.
  EXPECT_TRUE(PlatformRegistryRead(kLM, "Software\\Quorvane", "QUORVANE", value));
  EXPECT_EQ(value, "C:\\QV.INI");

  // A string written under the name of a binary value takes its place,
  // continuation lines included; everything else stays.
  ASSERT_TRUE(PlatformRegistryWrite(kLM, "Software\\Quorvane", "blob", "text"));
  EXPECT_EQ(qvtest::ReadFile(RegFile()),
            "REGEDIT4\n"
            "; exported by hand\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Quorvane]\n"
            "\"Count\"=dword:00000001\n"
            "\"Blob\"=\"text\"\n"
            "\"QUORVANE\"=\"C:\\\\QV.INI\"\n"
            "\"Broken\"=\"no end\n");
}

// A line ending in "\\" and then CRs reads as open whether or not the CRs
// are there, so a value written after it is not swallowed once saved.
TEST_F(RegistryTest, LineEndingInBackslashAndCarriageReturnsStaysOpen) {
  qvtest::MakeDirs(home_);
  // The last line is a string left open: one backslash, then two CRs and no line feed.
  qvtest::WriteFile(RegFile(), "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quorvane]\n\"QU\"=\"SR\\\r\r");
  ASSERT_TRUE(PlatformRegistryWrite(kCU, "Software\\Quorvane", "QUORVANE", "C:\\CFG\\QV.INI"));
  std::string value;
  EXPECT_TRUE(PlatformRegistryRead(kCU, "Software\\Quorvane", "QUORVANE", value));
  EXPECT_EQ(value, "C:\\CFG\\QV.INI");
  // This write has to find the value saved by the first one, which it could not if the saved open
  // line took the next line into itself.
  ASSERT_TRUE(PlatformRegistryWrite(kCU, "Software\\Quorvane", "QUORVANE", "again"));
  EXPECT_TRUE(PlatformRegistryRead(kCU, "Software\\Quorvane", "QUORVANE", value));
  EXPECT_EQ(value, "again");
}

TEST_F(RegistryTest, KeyExistsWhenItOrAKeyBelowHasASection) {
  // Only the deepest key gets a section. The keys above it exist because their path is made of the
  // first whole parts of that section's path.
  ASSERT_TRUE(PlatformRegistryWrite(kCR, "QuorvaneZip\\shell\\open\\command", "", "x"));
  struct Row {
    const char* key;
    bool exists;
  } rows[] = {
      {"QuorvaneZip\\shell\\open\\command", true},
      {"quorvanezip\\SHELL", true},
      {"QuorvaneZip\\", true},
      {"QuorvaneZip\\\\", true},
      {"Quorvane", false},  // a prefix of a name is not a key above it
      {"QuorvaneZip\\shell\\open\\command\\sub", false},
      {".qvz", false},
      {"", true},  // the root itself
  };
  for (const Row& row : rows) EXPECT_EQ(PlatformRegistryKeyExists(kCR, row.key), row.exists) << row.key;
  EXPECT_FALSE(PlatformRegistryKeyExists(kCU, "QuorvaneZip"));
}

TEST_F(RegistryTest, MissingOrUnreadableFileIsEmpty) {
  // A failed read must empty the caller's string, so that old text cannot be mistaken for a value.
  std::string value = "stale";
  EXPECT_FALSE(PlatformRegistryKeyExists(kCR, ".qvz"));
  EXPECT_FALSE(PlatformRegistryRead(kCU, "Software\\Quorvane", "QUORVANE", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(qvtest::FileExists(home_));  // reading makes nothing

  // A folder where the file should be: nothing to read, and a write must not
  // replace what it could not read.
  qvtest::MakeDirs(RegFile());
  EXPECT_FALSE(PlatformRegistryRead(kCU, "Software\\Quorvane", "QUORVANE", value));
  EXPECT_FALSE(PlatformRegistryWrite(kCU, "Software\\Quorvane", "QUORVANE", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(RegFile()));
}

TEST_F(RegistryTest, LineBreaksAreRefused) {
  EXPECT_FALSE(PlatformRegistryWrite(kCU, "Software\\Q\nX", "n", "v"));
  EXPECT_FALSE(PlatformRegistryWrite(kCU, "Software\\Q", "n\r", "v"));
  // Written as it stands, this value would start a line of its own and add a .qvz section under
  // another root.
  EXPECT_FALSE(PlatformRegistryWrite(kCU, "Software\\Q", "n", "v\n[HKEY_CLASSES_ROOT\\.qvz]"));
  EXPECT_FALSE(PlatformRegistryCreateKey(kCU, "A\nB"));
  // The refusal comes before anything is saved, so not even an empty file appears.
  EXPECT_FALSE(qvtest::FileExists(RegFile()));
}

TEST_F(RegistryTest, FailedWriteLeavesTheOldFile) {
  ASSERT_TRUE(PlatformRegistryWrite(kCU, "Software\\Quorvane", "QUORVANE", "old"));
  std::string before = qvtest::ReadFile(RegFile());
  for (HostCall call : {HostCall::Write, HostCall::Rename, HostCall::Open}) {
    // Drops the failure planted in the round before, so each round tests one failing call by
    // itself.
    HostCallsReset();
    HostFailCall(call, 1, call == HostCall::Write ? ENOSPC : EIO);
    EXPECT_FALSE(PlatformRegistryWrite(kCU, "Software\\Quorvane", "QUORVANE", "new"));
    // A save that wrote straight into registry.reg could already have cut the old text short by
    // the time the call fails.
    EXPECT_EQ(qvtest::ReadFile(RegFile()), before);
  }
  HostCallsReset();
  // No temporary file is left behind.
  size_t entries = 0;
  // Only registry.reg may be in the folder, hence a count of one after three failed saves.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(home_)) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace qv
