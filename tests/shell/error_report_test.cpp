/*
 * Checks what is left behind when a guarded body ends normally, by an exception, by a halt or by a
 * runtime error. RunGuarded turns each of these into an exit status, and the report goes to
 * ErrorReport.target, which the fixture points at a local string. On the way out, waiting console
 * text is written and an open log is closed.
 */
#include "shell/error_report.h"

#include <string>

#include "tests/shell/shell_fixture.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

std::string reported;
// Appends, so a report that comes in pieces or twice is seen in full; tests that expect a second
// report clear the string in between.
void Capture(const std::string& text) { reported += text; }

class ErrorReportTest : public qvtest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    reported.clear();
    ErrorReport.target = Capture;
  }
};

// An error thrown from a known address, so the report can be checked exactly.
class TestError : public QvException {
 public:
  // The address is wider than 32 bits on purpose: the report shows its last eight hex digits,
  // 34ABCDEF.
  TestError() : QvException("Bad data", reinterpret_cast<const void*>(uintptr_t{0x1234ABCDEF})) {}
  // The report prints this text, not the C++ name of the type.
  const char* ClassName() const override { return "EInvalidRFF"; }
};

TEST_F(ErrorReportTest, AnUnhandledErrorIsReportedWithClassAddressAndMessage) {
  ConsoleWrite("pending progress");
  const int status = RunGuarded([] { throw TestError(); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(reported, "Exception EInvalidRFF in module qvzip at 34ABCDEF.\nBad data\n");
  EXPECT_EQ(Output(), "pending progress");  // written out before the report
}

TEST_F(ErrorReportTest, InputOutputErrorsCarryTheRunTimeText) {
  RunGuarded([] { throw EInOutError(112, nullptr); });
  EXPECT_EQ(reported, "Exception EInOutError in module qvzip at 00000000.\nDisk full\n");
  reported.clear();
  // Code 1117 has no text of its own and gets the general form with its number. The null address
  // prints as eight zeros.
  RunGuarded([] { throw EInOutError(1117, nullptr); });
  EXPECT_EQ(reported, "Exception EInOutError in module qvzip at 00000000.\nI/O error 1117\n");
}

TEST_F(ErrorReportTest, HaltEndsWithItsCodeAndCodesBeyond255Give255) {
  EXPECT_EQ(RunGuarded([] {}), 0);
  EXPECT_EQ(RunGuarded([] { Halt(101); }), 101);
  EXPECT_EQ(RunGuarded([] { Halt(199); }), 199);
  // The status is not cut to its low byte, which would turn 1117 into 93.
  EXPECT_EQ(RunGuarded([] { Halt(1117); }), 255);
  EXPECT_EQ(RunGuarded([] { Halt(-1); }), 255);
  // A halt is a planned end and leaves no report, whatever its code.
  EXPECT_EQ(reported, "");
}

TEST_F(ErrorReportTest, RuntimeErrorWritesItsLineAndExitsWithItsCode) {
  const int status = RunGuarded([] { RuntimeError(224, reinterpret_cast<const void*>(uintptr_t{0x4a1c})); });
  EXPECT_EQ(status, 224);
  EXPECT_EQ(reported, "Runtime error 224 at 00004A1C\n");
}

TEST_F(ErrorReportTest, EveryWayOutClosesAnOpenLogFile) {
  qvtest::TempDir dir;
  TextFile log;
  ASSERT_TRUE(FsOpenText(log, dir.path() + "/RUN.LOG", FsMode::Write));
  LogAttach(&log);
  qv::Run.logOpen = true;
  RunGuarded([] {
    LogWriteLine("progress before the failure");
    Halt(101);
  });
  EXPECT_FALSE(qv::Run.logOpen);
  EXPECT_EQ(Console.logFile, nullptr);
  // The body never flushed its line, so closing the log on the way out has to write it.
  EXPECT_EQ(qvtest::ReadFile(dir / "RUN.LOG"), "progress before the failure\n");
}

TEST_F(ErrorReportTest, AFailingConsoleStillGetsItsReport) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  Console.output = full;
  const int status = RunGuarded([] { ConsoleWriteLine("lost"); });
  Console.output = out_;
  std::fclose(full);
  EXPECT_EQ(status, 1);
  // The address depends on where the code was loaded, so only the text around it is compared.
  EXPECT_NE(reported.find("Exception EInOutError in module qvzip at "), std::string::npos);
  EXPECT_NE(reported.find(".\nDisk full\n"), std::string::npos);
}

}  // namespace
}  // namespace qv
