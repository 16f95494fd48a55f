/*
 * Drives OpenLog, LogWriteLine and CloseLog through WorkCommand and compares the exact bytes of
 * run.log and of the captured console. Each log test first sets the mode and file name in Run,
 * then runs one or two commands in the same process, since what the first leaves in Run decides
 * how the second opens the file. LogText closes the log before reading it, so checks of
 * Run.logOpen have to come earlier.
 */
#include "shell/log_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "files/listing_format.h"
#include "platform/clock.h"
#include "platform/locale.h"
#include "shell/banner.h"
#include "shell/console.h"
#include "shell/run_state.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

int64_t FileTimeOf(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
  SystemTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  int64_t fileTime = 0;
  EXPECT_TRUE(PlatformSystemTimeToFileTime(time, fileTime));
  return fileTime;
}

// A fixed clock (15 January 2018 10:30 UTC), day-first regional settings,
// the console captured in a file, and a fresh folder as current directory.
class LogFileTest : public ::testing::Test {
 protected:
  // The reset comes first because it would wipe the locale, clock and console settings made after
  // it. The header is built last, once the temporary folder is current, since its text contains
  // that folder.
  void SetUp() override {
    qvtest::ResetShellLayers();
    Locale.seam = LocaleFormats{"en_GB.UTF-8", "%d/%m/%y", "%H:%M:%S"};
    Clock.timeZone = "UTC0";
    Clock.fixedNow = FileTimeOf(2018, 1, 15, 10, 30);
    console_ = std::tmpfile();
    Console.output = console_;
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    header_ = std::string(kBanner) + "\n15/01/2018 10:30 current directory " + FsCurrentDir(' ') + "\n";
  }
  void TearDown() override {
    // Resetting closes the log and flushes, so it has to run while console_ is still an open
    // stream.
    qvtest::ResetShellLayers();
    std::fclose(console_);
    std::filesystem::current_path(saved_);
  }

  std::string ConsoleText() {
    ConsoleFlush();
    std::string text;
    std::rewind(console_);
    for (int c; (c = std::fgetc(console_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

  // One work command: the log opened, a progress line written.
  void WorkCommand(const std::string& line) {
    OpenLog();
    LogWriteLine(line);
  }

  std::string LogText() {
    CloseLog();
    return qvtest::ReadFile(dir_ / "run.log");
  }

  qvtest::TempDir dir_;
  std::filesystem::path saved_;
  std::FILE* console_ = nullptr;
  std::string header_;
};

TEST_F(LogFileTest, ListingLine) {
  // The regional format has a two-digit year (%y), yet the listing is expected to show all four
  // digits.
  EXPECT_EQ(ListingLine(1234, FileTimeOf(2017, 3, 5, 14, 7), "A.TXT"), "A.TXT 05/03/2017 14:07 1234");
  // The file time is taken as it is, whatever the zone.
  Clock.timeZone = "CET-1CEST,M3.5.0,M10.5.0/3";
  // 4294967295 is the largest unsigned 32-bit value; a signed conversion would print -1.
  EXPECT_EQ(ListingLine(4294967295u, FileTimeOf(2017, 3, 5, 14, 7), "B"), "B 05/03/2017 14:07 4294967295");
  // A 300-character name alone passes the limit, so the whole line is cut to 255.
  EXPECT_EQ(ListingLine(0, 0, std::string(300, 'N')).size(), 255u);
}

TEST_F(LogFileTest, LogOfAMissingFileIsCreatedAfreshByEachCommand) {
  qv::Run.logMode = LogMode::kAppend;
  qv::Run.logFileName = "run.log";
  WorkCommand("first");
  EXPECT_TRUE(qv::Run.logOpen);
  // Finding no file turns append into create, and the changed mode stays in Run. The second
  // command therefore starts the file again and "first" is lost.
  EXPECT_EQ(qv::Run.logMode, LogMode::kCreate);
  WorkCommand("second");
  EXPECT_EQ(LogText(), header_ + "second\n");
  EXPECT_EQ(ConsoleText(), "");
}

TEST_F(LogFileTest, LogOfAnExistingFileAppendsEachCommand) {
  qvtest::WriteFile(dir_ / "run.log", "old\n");
  qv::Run.logMode = LogMode::kAppend;
  qv::Run.logFileName = "run.log";
  WorkCommand("first");
  WorkCommand("second");
  EXPECT_EQ(qv::Run.logMode, LogMode::kAppend);
  EXPECT_EQ(LogText(), "old\n" + header_ + "first\n" + header_ + "second\n");
}

TEST_F(LogFileTest, ToKeepsOnlyTheLastCommand) {
  qvtest::WriteFile(dir_ / "run.log", "old\n");
  qv::Run.logMode = LogMode::kCreate;
  qv::Run.logFileName = "run.log";
  WorkCommand("first");
  WorkCommand("second");
  EXPECT_EQ(LogText(), header_ + "second\n");
}

TEST_F(LogFileTest, NoLogModeOpensNothing) {
  qv::Run.logFileName = "run.log";
  WorkCommand("progress");
  EXPECT_FALSE(qv::Run.logOpen);
  EXPECT_FALSE(qvtest::FileExists(dir_ / "run.log"));
  EXPECT_EQ(ConsoleText(), "progress\n");
}

TEST_F(LogFileTest, LogThatCannotBeOpenedReportsAndForwardsToTheConsole) {
  qv::Run.logMode = LogMode::kAppend;
  qv::Run.logFileName = "missing\\run.log";
  WorkCommand("progress");
  EXPECT_FALSE(qv::Run.logOpen);
  const std::string text = ConsoleText();
  EXPECT_NE(text.find("missing\\run.log\n"), std::string::npos) << text;
  // Nine characters are "progress" and its newline, so the forwarded line must come last, after
  // the report.
  EXPECT_EQ(text.substr(text.size() - 9), "progress\n");
}

TEST_F(LogFileTest, OpenLogThatCannotBeReopenedForwardsToTheConsole) {
  qv::Run.logMode = LogMode::kCreate;
  qv::Run.logFileName = "run.log";
  WorkCommand("first");
  ASSERT_TRUE(qv::Run.logOpen);
  // A folder under the log's name makes the next open fail, although the first command had opened
  // the log successfully.
  std::filesystem::remove(dir_ / "run.log");
  std::filesystem::create_directory(dir_ / "run.log");
  WorkCommand("second");
  EXPECT_FALSE(qv::Run.logOpen);
  const std::string text = ConsoleText();
  EXPECT_NE(text.find("run.log\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 7), "second\n");
}

}  // namespace
}  // namespace qv
