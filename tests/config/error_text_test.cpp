/*
 * Checks the text ErrorText gives for an error code and a file name, with no library configured,
 * with one found in a set directory, and with files there that cannot supply a text. The fixture
 * clears ErrorTextConfig and the environment variables through which the test library is steered
 * and reports back, and it plants a value in FsLastError that must still be there when a test
 * ends. The last test runs a copy of this program to reach the library without setting a
 * directory.
 */
#include "config/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "files/fs.h"
#include "platform/error_codes.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

// Planted in FsLastError, so that a lookup which stored an error of its own would show.
constexpr int32_t kSentinel = 4242;

// Gives a host directory the form libraryDir takes in these tests: "/a/b" becomes "\a\b\", with
// the closing backslash included.
std::string ProgramPathOf(std::string host) {
  for (char& c : host) {
    if (c == '/') c = '\\';
  }
  return host + "\\";
}

class ErrorTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorTextConfig = ErrorTextState();
    unsetenv("QVERR_TEST_VERSION");
    unsetenv("QVERR_TEST_ASKED");
    FsLastError = kSentinel;
  }
  void TearDown() override {
    EXPECT_EQ(FsLastError, kSentinel);  // every ErrorText left it alone
    ErrorTextConfig = ErrorTextState();
    unsetenv("QVERR_TEST_VERSION");
    unsetenv("QVERR_TEST_ASKED");
  }
  // The library sets the variable as the first step of errText, so it proves the call even when no
  // text came back.
  static bool Asked() { return std::getenv("QVERR_TEST_ASKED") != nullptr; }
};

TEST_F(ErrorTextTest, WithoutTheLibrary) {
  // EDOM has to arrive as a code from kOwnErrorBase up; row 13 then expects the host's strerror
  // text for it.
  const int32_t ownDom = PlatformErrorCode(EDOM);
  ASSERT_GE(ownDom, kOwnErrorBase);
  struct Row {
    int32_t code;
    std::string name;
    std::string text;
  } rows[] = {
      /*  0 */ {2, "C:\\X.TXT", "No such file or directory C:\\X.TXT"},
      /*  1 */ {101, "OUT.QVZ", "I/O error 101 on OUT.QVZ"},
      /*  2 */ {0, "OUT.QVZ", "Error 0 concerning OUT.QVZ"},
      /*  3 */ {0, "", "Runtime Error 0"},
      /*  4 */ {-1, "", "Runtime Error -1"},
      /*  5 */ {199, "X", "I/O error 199 on X"},
      /*  6 */ {100, "", "I/O error 100 on "},
      /*  7 */ {2, "", "No such file or directory"},
      /*  8 */ {32, "F", "The file is in use by another process F"},
      /*  9 */ {-200, "", "Runtime Error -200"},
      /* 10 */ {-200, "N", "Error -200 concerning N"},
      /* 11 */ {150, "N", "I/O error 150 on N"},  // asked, but the system has no text
      /* 12 */ {999, "N", "Error 999 concerning N"},
      /* 13 */ {ownDom, "N", std::string(std::strerror(EDOM)) + " N"},
      /* 14 */ {106, "N", "I/O error 106 on N"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(ErrorText(rows[i].code, rows[i].name), rows[i].text) << "row " << i;
    EXPECT_EQ(FsLastError, kSentinel) << "row " << i;
  }
  // The 25 letters of the message, a space and 300 N make 326 characters, cut to 255; the message
  // stays whole and the name loses its end.
  std::string longText = ErrorText(2, std::string(300, 'N'));
  EXPECT_EQ(longText.size(), 255u);
  EXPECT_EQ(longText.substr(0, 26), "No such file or directory ");
}

TEST_F(ErrorTextTest, TextFromTheLibrary) {
  ErrorTextConfig.libraryDir = ProgramPathOf(QVERR_FULL_DIR);
  EXPECT_EQ(ErrorText(5, "A.TXT"), "QVERR 5 [A.TXT] one=1 empty=yes");
  EXPECT_STREQ(std::getenv("QVERR_TEST_ASKED"), "5");
  // The library's text is taken whatever the code: no pattern, no name added.
  EXPECT_EQ(ErrorText(101, "OUT.QVZ"), "QVERR 101 [OUT.QVZ] one=1 empty=yes");
  EXPECT_EQ(ErrorText(0, ""), "QVERR 0 [] one=1 empty=yes");
  // For code 7 the library builds 300 characters and stores 255 of them, the most a one-byte
  // length can count.
  EXPECT_EQ(ErrorText(7, "X"), std::string(255, 'L'));
  // The name reaches it as a short string of at most 255 characters.
  std::string text = ErrorText(5, std::string(300, 'N'));
  // "QVERR 5 [" takes 9 characters, so the 255 of the name already overrun the limit and the
  // closing part is cut off.
  EXPECT_EQ(text.substr(0, 10), "QVERR 5 [N");
  EXPECT_EQ(text.size(), 255u);
}

TEST_F(ErrorTextTest, EmptyTextFromTheLibraryFallsThrough) {
  ErrorTextConfig.libraryDir = ProgramPathOf(QVERR_FULL_DIR);
  // The library leaves its output empty for code 2, so the built-in text is used although the
  // library was asked.
  EXPECT_EQ(ErrorText(2, "C:\\X.TXT"), "No such file or directory C:\\X.TXT");
  EXPECT_STREQ(std::getenv("QVERR_TEST_ASKED"), "2");
}

TEST_F(ErrorTextTest, VersionZeroIsNeverAsked) {
  ErrorTextConfig.libraryDir = ProgramPathOf(QVERR_FULL_DIR);
  setenv("QVERR_TEST_VERSION", "0", 1);
  EXPECT_EQ(ErrorText(101, "OUT.QVZ"), "I/O error 101 on OUT.QVZ");
  EXPECT_FALSE(Asked());
}

TEST_F(ErrorTextTest, MissingEntryPoint) {
  ErrorTextConfig.libraryDir = ProgramPathOf(QVERR_NOENTRY_DIR);
  EXPECT_EQ(ErrorText(101, "OUT.QVZ"), "I/O error 101 on OUT.QVZ");
  EXPECT_EQ(ErrorText(2, ""), "No such file or directory");
}

TEST_F(ErrorTextTest, FileThatIsNoLibrary) {
  qvtest::TempDir dir;
  // A text file under the library's name must lead to the built-in text, not to a failed test run.
  qvtest::WriteFile(dir / "QVERR32.DLL", "not a shared object");
  ErrorTextConfig.libraryDir = ProgramPathOf(dir.path());
  EXPECT_EQ(ErrorText(101, "OUT.QVZ"), "I/O error 101 on OUT.QVZ");
}

// The library is looked for beside the running program: this test copies
// its program next to the library and runs itself again in the copy.
TEST_F(ErrorTextTest, LibraryBesideTheProgram) {
  // Set only for the copy started below; without this early return each copy would start another
  // one.
  if (std::getenv("QVERR_CHILD")) {
    EXPECT_EQ(ErrorText(5, "A"), "QVERR 5 [A] one=1 empty=yes");
    return;
  }
  qvtest::TempDir dir;
  namespace fs = std::filesystem;
  fs::copy_file(fs::read_symlink("/proc/self/exe"), dir / "error_text_copy");
  fs::copy_file(std::string(QVERR_FULL_DIR) + "/QVERR32.DLL", dir / "QVERR32.DLL");
  qvtest::RunOptions options;
  options.cwd = dir.path();
  options.env["QVERR_CHILD"] = "1";
  qvtest::RunResult result =
      qvtest::RunProgram(dir / "error_text_copy", {"--gtest_filter=ErrorTextTest.LibraryBesideTheProgram"}, options);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // A filter that matches no test can also end with exit code 0, so the summary must show that one
  // test ran.
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace qv
