// The find service: order, masks, dots, unusable names, links, attributes.
#include "platform/find.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/folder_cache.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

// Each test sees its own temporary folder as drive C and starts from a reset layer, so names
// already reported or folders already read do not carry over.
class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ResetPlatformLayer();
    ASSERT_TRUE(DrivesConfigure("C=" + dir_.path()));
  }
  void TearDown() override { qvtest::ResetPlatformLayer(); }
  std::string Host(const std::string& relative) { return dir_ / relative; }
  void Touch(const std::string& relative) { qvtest::WriteFile(Host(relative), "x"); }

  // Names found for a pattern; code gets the first call's result.
  std::vector<std::string> Names(const std::string& pattern, int32_t* code = nullptr) {
    std::vector<std::string> names;
    PlatformFind find;
    PlatformFindData data;
    int32_t first = PlatformFindFirst(pattern, find, data);
    if (code != nullptr) *code = first;
    if (first != 0) return names;
    // The first call already delivers an entry, so each name is stored before the next one is
    // asked for.
    do {
      names.push_back(data.name);
    } while (PlatformFindNext(find, data) == 0);
    // Asking again after the end must keep giving 18, not start over or fail differently.
    EXPECT_EQ(PlatformFindNext(find, data), 18);
    PlatformFindClose(find);
    return names;
  }
  PlatformFindData Entry(const std::string& pattern) {
    PlatformFind find;
    PlatformFindData data;
    EXPECT_EQ(PlatformFindFirst(pattern, find, data), 0) << pattern;
    PlatformFindClose(find);
    return data;
  }

  qvtest::TempDir dir_;
};

using Strings = std::vector<std::string>;

TEST_F(FindTest, OrderIgnoresCaseThenRawBytes) {
  qvtest::MakeDirs(Host("D"));
  for (const char* name : {"b.txt", "B.TXT", "a", "_x", "Zed", "~tilde", "A.DOC", "ab"})
    Touch(std::string("D/") + name);
  // "_x" comes after "Zed", so letters are compared in upper case: "_" is 0x5F, above "Z" at 0x5A
  // but below "a" at 0x61. "B.TXT" and "b.txt" are equal that way, and the raw bytes put the
  // capital first.
  EXPECT_EQ(Names("C:\\D\\*.*"), (Strings{".", "..", "a", "A.DOC", "ab", "B.TXT", "b.txt", "Zed", "_x", "~tilde"}));
  // The root of a drive has no "." and "..".
  Touch("top");
  EXPECT_EQ(Names("C:\\*"), (Strings{"D", "top"}));
}

TEST_F(FindTest, WindowsMasks) {
  for (const char* name : {"README", "readme.txt", "a.b.c", "noext", "x.txt", "xy.txt", ".profile"}) Touch(name);
  struct Case {
    const char* mask;
    Strings names;
  };
  // "*.*" also takes names without a dot, while "*." takes only those. A closing dot on a plain
  // name is ignored, so "README." finds README. In "x?.*" the question mark needs a character of
  // its own, which leaves out x.txt.
  const Case cases[] = {
      {"*.*", {".profile", "a.b.c", "noext", "README", "readme.txt", "x.txt", "xy.txt"}},
      {"*.TXT", {"readme.txt", "x.txt", "xy.txt"}},
      {"?.txt", {"x.txt"}},
      {"*.", {"noext", "README"}},
      {"README.", {"README"}},
      {"readme", {"README"}},
      {"Readme.Txt", {"readme.txt"}},
      {"*.c", {"a.b.c"}},
      {"a*.*", {"a.b.c"}},
      {"n*.*", {"noext"}},
      {"x?.*", {"xy.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(std::string("C:\\") + c.mask), c.names) << c.mask;
  int32_t code = 0;
  EXPECT_TRUE(Names("C:\\*.zip", &code).empty());
  // A folder without a match gives 2. A missing folder, or a file used as one, gives 3.
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(Names("C:\\nope\\*.*", &code).empty());
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(Names("C:\\README\\*.*", &code).empty());
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(Names("C:\\", &code).empty());
  EXPECT_EQ(code, 2);
}

TEST_F(FindTest, MaskMatching) {
  EXPECT_TRUE(PlatformMatchMask("*", ""));
  EXPECT_TRUE(PlatformMatchMask("*.*", "noext"));
  // The first star covers "xx" and the second "yy", with case ignored for both letters. One more
  // character after the "b" spoils the match, as the next line shows.
  EXPECT_TRUE(PlatformMatchMask("*a*b", "xxAyyB"));
  EXPECT_FALSE(PlatformMatchMask("*a*b", "xxAyyBc"));
  EXPECT_FALSE(PlatformMatchMask("?", ""));
  EXPECT_FALSE(PlatformMatchMask("??", "a"));
  EXPECT_TRUE(PlatformMatchMask("\xe4*", "\xe4x"));
  EXPECT_FALSE(PlatformMatchMask("\xe4*", "\xc4x"));  // only a-z fold
}

TEST_F(FindTest, UnusableNamesAreSkippedAndReportedOnce) {
  // One usable name and nine that each hold a character Windows does not allow in file names, the
  // tab included.
  for (const char* name : {"good", "a:b", "back\\slash", "star*", "q?", "quote\"", "lt<", "gt>", "pipe|", "tab\tx"}) {
    Touch(name);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(Names("C:\\*.*"), (Strings{"good"}));
  EXPECT_EQ(Names("C:\\*.*"), (Strings{"good"}));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Skipped " + Host("a:b") + ": name not usable here\n"), std::string::npos);
  EXPECT_NE(err.find("Skipped " + Host("tab\tx") + ": name not usable here\n"), std::string::npos);
  size_t lines = 0;
  for (char c : err) lines += c == '\n';
  // Two listings met nine bad names each, but only nine lines came out, not eighteen.
  EXPECT_EQ(lines, 9u);
}

TEST_F(FindTest, AttributesAndLinks) {
  qvtest::MakeDirs(Host("dir"));
  Touch(".hidden");
  Touch("ro");
  // The permission is taken away after the file is written, as an ordinary user could not write it
  // afterwards.
  ASSERT_EQ(::chmod(Host("ro").c_str(), 0444), 0);
  ASSERT_EQ(::mkfifo(Host("fifo").c_str(), 0666), 0);
  qvtest::WriteFile(Host("sized"), std::string(1234, 's'));
  ASSERT_EQ(::symlink(Host("dir").c_str(), Host("linkdir").c_str()), 0);
  ASSERT_EQ(::symlink(Host("sized").c_str(), Host("linkfile").c_str()), 0);
  // The plain files share 0x20. A leading dot adds 0x02 and a missing write permission adds 0x01.
  // The folder and the pipe have values without 0x20.
  EXPECT_EQ(Entry("C:\\dir").info.attributes, 0x10);
  EXPECT_EQ(Entry("C:\\.hidden").info.attributes, 0x22);
  EXPECT_EQ(Entry("C:\\ro").info.attributes, 0x21);
  EXPECT_EQ(Entry("C:\\fifo").info.attributes, 0x04);
  // The pattern is in capitals, but the entry carries the name as the host has it.
  PlatformFindData sized = Entry("C:\\SIZED");
  EXPECT_EQ(sized.name, "sized");
  EXPECT_EQ(sized.info.size, 1234u);
  EXPECT_FALSE(sized.info.isLink);
  EXPECT_GE(sized.info.lastWriteTime, 116444736000000000LL);
  EXPECT_TRUE(sized.shortName.empty());
  // Links are followed; the entry says it was reached through one.
  PlatformFindData linkdir = Entry("C:\\linkdir");
  EXPECT_EQ(linkdir.info.attributes, 0x10);
  EXPECT_TRUE(linkdir.info.isLink);
  EXPECT_EQ(Entry("C:\\linkfile").info.size, 1234u);
  // "." and ".." of a subfolder are folders, not hidden.
  PlatformFind find;
  PlatformFindData data;
  ASSERT_EQ(PlatformFindFirst("C:\\dir\\*", find, data), 0);
  EXPECT_EQ(data.name, ".");
  EXPECT_EQ(data.info.attributes, 0x10);
  ASSERT_EQ(PlatformFindNext(find, data), 0);
  EXPECT_EQ(data.name, "..");
  EXPECT_EQ(data.info.attributes, 0x10);
  PlatformFindClose(find);
}

TEST_F(FindTest, LetterlessAndSlashes) {
  ASSERT_TRUE(DrivesConfigure(""));
  Touch("one.txt");
  // With no drives mapped, a host path serves as the pattern, first with forward slashes and then
  // with backslashes.
  std::string pattern = dir_.path() + "/*.TXT";
  EXPECT_EQ(Names(pattern), (Strings{"one.txt"}));
  for (char& c : pattern) c = c == '/' ? '\\' : c;
  EXPECT_EQ(Names(pattern), (Strings{"one.txt"}));
  int32_t code = 0;
  // The names do not matter here, only the code for a server path.
  Names("\\\\server\\share\\*.*", &code);
  EXPECT_EQ(code, 53);
}

}  // namespace
}  // namespace qv
