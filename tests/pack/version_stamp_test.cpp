// VERSION: the number read from the line, and the stamp in a file's
// last-write time at chosen instants and time zones of the clock seam.
#include "pack/version_stamp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/host_calls.h"
#include "shell/line_reader.h"
#include "tests/pack/pack_fixture.h"

namespace qv {
namespace {

class VersionTest : public PackFixture {
 protected:
  void Line(const std::string& text) {
    Reader = LineReader{};
    Reader.lineBuffer = text;
  }

  // Stamps a file whose last-write time is before; its time after.
  int64_t Stamp(int32_t version, int64_t before) {
    qvtest::WriteFile(Path("P.QVZ"), "pack");
    FsHandle handle = kFsInvalidHandle;
    EXPECT_TRUE(FsOpen(handle, "", Path("P.QVZ"), FsMode::Update));
    EXPECT_TRUE(FsSetWriteTime(handle, before));
    StampVersion(handle, version);
    int64_t creation = 0, access = 0, written = 0;
    EXPECT_TRUE(FsGetTimes(handle, creation, access, written));
    FsClose(handle);
    return written;
  }

  static int64_t At(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second,
                    uint16_t milliseconds = 0) {
    return FileTimeOf(year, month, day, hour, minute, second) + milliseconds * 10000LL;
  }
};

TEST_F(VersionTest, ReadVersionTakesNDotMm) {
  struct Case {
    std::string line;
    int32_t version;
    std::string rest;  // what the line reader gives next
  };
  const Case cases[] = {
      {"1.12 PACK", 112, "PACK"}, {"1.1", 110, ""},     {"1", 100, ""},          {"1. X", 100, "X"}, {".5", 50, ""},
      {"1.05", 105, ""},          {"1.75", 175, ""},    {"23.59", 2359, ""},     {"0.50", 50, ""},   {"", 0, ""},
      {"2.3.4 X", -1, "X"},       {"1.123 X", -1, "X"}, {"1x PACK", -1, "PACK"}, {"1.x", -1, ""},    {"1.2x", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    qv::Run.errorCount = 0;
    Line(c.line);
    ReadVersion();
    EXPECT_EQ(qv::Run.versionNumber, c.version);
    EXPECT_EQ(ReadWord(), c.rest);
    EXPECT_EQ(qv::Run.errorCount, c.version < 0 ? 1 : 0);
  }
  std::string illegal;
  for (int i = 0; i < 5; ++i) illegal += "Illegal version number\n";
  EXPECT_EQ(Output(), illegal);
}

TEST_F(VersionTest, TheStampIsTheVersionOnTheOldDate) {
  struct Case {
    const char* zone;
    int64_t now;
    int32_t version;
    int64_t stamped;
    std::string shown;
  };
  const int64_t old = At(2021, 6, 15, 14, 47, 33, 250);
  const Case cases[] = {
      // Local time equals universal time.
      {"UTC0", At(2021, 6, 15, 9, 0, 0), 112, At(2021, 6, 15, 1, 12, 0, 250), "1.12"},
      {"UTC0", At(2021, 6, 15, 9, 0, 0), 175, At(2021, 6, 15, 1, 15, 2, 250), "1.75"},
      {"UTC0", At(2021, 6, 15, 9, 0, 0), 105, At(2021, 6, 15, 1, 5, 0, 250), "1.05"},
      {"UTC0", At(2021, 6, 15, 9, 0, 0), 2359, At(2021, 6, 15, 23, 59, 0, 250), "23.59"},
      // One hour ahead: the universal hour is one less, so it shows n locally.
      {"CET-1", At(2021, 6, 15, 9, 0, 0), 112, At(2021, 6, 15, 0, 12, 0, 250), "1.12"},
      {"CET-1", At(2021, 6, 15, 9, 0, 0), 50, At(2021, 6, 15, 0, 50, 0, 250), "0.50"},
      // Between 00:00 and 00:59 local time the hours do not show it.
      {"CET-1", At(2021, 6, 15, 23, 30, 0), 112, At(2021, 6, 15, 1, 12, 0, 250), "1.12"},
      // Two hours ahead (summer time) is not one hour ahead.
      {"CET-1CEST,M3.5.0,M10.5.0/3", At(2021, 6, 15, 9, 0, 0), 112, At(2021, 6, 15, 1, 12, 0, 250), "1.12"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", At(2021, 1, 15, 9, 0, 0), 112, At(2021, 6, 15, 0, 12, 0, 250), "1.12"},
      // Behind universal time.
      {"EST5", At(2021, 6, 15, 9, 0, 0), 112, At(2021, 6, 15, 1, 12, 0, 250), "1.12"},
      // No hour 24: the file keeps its time.
      {"UTC0", At(2021, 6, 15, 9, 0, 0), 2400, old, "24.00"},
  };
  size_t shown = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.shown);
    Clock.timeZone = c.zone;
    Clock.fixedNow = c.now;
    EXPECT_EQ(Stamp(c.version, old), c.stamped);
    const std::string out = Output();
    EXPECT_EQ(out.substr(shown), "Setting version number " + c.shown + "\n");
    shown = out.size();
  }
}

TEST_F(VersionTest, AFailedStampIsReportedOnTheSameLine) {
  Clock.timeZone = "UTC0";
  const int64_t old = At(2021, 6, 15, 14, 47, 33);
  HostFailCall(HostCall::Utimensat, 2, EROFS);  // the first sets the old time
  EXPECT_EQ(Stamp(112, old), old);
  EXPECT_EQ(Output(), "Setting version number 1.12 - Failed with error 19\n");
}

TEST_F(VersionTest, TimesThatCannotBeReadEndTheLine) {
  qvtest::WriteFile(Path("P.QVZ"), "pack");
  FsHandle handle = kFsInvalidHandle;
  ASSERT_TRUE(FsOpen(handle, "", Path("P.QVZ"), FsMode::Update));
  HostFailCall(HostCall::Fstat, 1, EIO);
  StampVersion(handle, 112);
  FsClose(handle);
  EXPECT_EQ(Output(), "Setting version number \n");
}

}  // namespace
}  // namespace qv
