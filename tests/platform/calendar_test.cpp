/*
 * Converts known instants between file times, calendar fields, DOS dates and local time, and
 * checks the clock that supplies the current time. File times count 100-nanosecond units from
 * 1601, so one table row can serve both directions. The calendar tests need no setup. The clock
 * tests steer the shared Clock through its fixed instant and time zone, which the fixture puts
 * back after each test.
 */
#include "platform/calendar.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>

#include "platform/clock.h"

namespace qv {
namespace {

// Milliseconds and weekday may be left out; weekday 0 is Sunday. The weekday matters where fields
// are compared, but not on the way to a file time: 2018-01-15, a Monday, is passed with 0 and
// still converts.
SystemTime Make(int year, int month, int day, int hour, int minute, int second, int ms = 0, int dow = 0) {
  SystemTime t;
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint16_t>(month);
  t.day = static_cast<uint16_t>(day);
  t.hour = static_cast<uint16_t>(hour);
  t.minute = static_cast<uint16_t>(minute);
  t.second = static_cast<uint16_t>(second);
  t.milliseconds = static_cast<uint16_t>(ms);
  t.dayOfWeek = static_cast<uint16_t>(dow);
  return t;
}

// Compares field by field, so a failure names each field that is off.
void ExpectSame(const SystemTime& a, const SystemTime& b) {
  EXPECT_EQ(a.year, b.year);
  EXPECT_EQ(a.month, b.month);
  EXPECT_EQ(a.day, b.day);
  EXPECT_EQ(a.dayOfWeek, b.dayOfWeek);
  EXPECT_EQ(a.hour, b.hour);
  EXPECT_EQ(a.minute, b.minute);
  EXPECT_EQ(a.second, b.second);
  EXPECT_EQ(a.milliseconds, b.milliseconds);
}

TEST(CalendarTest, FileTimeAndSystemTimeBothWays) {
  struct Row {
    int64_t fileTime;
    SystemTime time;
  } rows[] = {
      {0, Make(1601, 1, 1, 0, 0, 0, 0, 1)},
      {kFileTimeUnixEpoch, Make(1970, 1, 1, 0, 0, 0, 0, 4)},
      {131331964200000000LL, Make(2017, 3, 5, 14, 7, 0, 0, 0)},
      {125963423990000000LL + 9990000, Make(2000, 2, 29, 23, 59, 59, 999, 2)},
      {119600064000000000LL, Make(1980, 1, 1, 0, 0, 0, 0, 2)},
      {159992927980000000LL, Make(2107, 12, 31, 23, 59, 58, 0, 6)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fileTime);
    SystemTime t;
    ASSERT_TRUE(PlatformFileTimeToSystemTime(row.fileTime, t));
    ExpectSame(t, row.time);
    // Starts at -1 because the first row expects 0: an output left unwritten would otherwise pass.
    int64_t back = -1;
    ASSERT_TRUE(PlatformSystemTimeToFileTime(row.time, back));
    EXPECT_EQ(back, row.fileTime);
  }
  SystemTime t;
  EXPECT_FALSE(PlatformFileTimeToSystemTime(-1, t));
  // Sub-millisecond units are dropped.
  ASSERT_TRUE(PlatformFileTimeToSystemTime(kFileTimeUnixEpoch + 12345, t));
  // 12345 units are 1.2345 milliseconds.
  EXPECT_EQ(t.milliseconds, 1);
}

// Each row breaks one rule: a year before 1601, a 29 February outside a leap year, or a field just
// past its range. 1900 is no leap year, being divisible by 100 but not by 400; 2000 is one.
TEST(CalendarTest, InvalidSystemTimes) {
  const SystemTime rows[] = {
      Make(1600, 12, 31, 0, 0, 0), Make(2019, 2, 29, 0, 0, 0),      Make(1900, 2, 29, 0, 0, 0),
      Make(2017, 13, 1, 0, 0, 0),  Make(2017, 0, 1, 0, 0, 0),       Make(2017, 4, 31, 0, 0, 0),
      Make(2017, 1, 0, 0, 0, 0),   Make(2017, 1, 1, 24, 0, 0),      Make(2017, 1, 1, 0, 60, 0),
      Make(2017, 1, 1, 0, 0, 60),  Make(2017, 1, 1, 0, 0, 0, 1000),
  };
  for (const SystemTime& t : rows) {
    int64_t ft = 7;
    EXPECT_FALSE(PlatformSystemTimeToFileTime(t, ft)) << t.year << "-" << t.month << "-" << t.day;
  }
  int64_t ft;
  EXPECT_TRUE(PlatformSystemTimeToFileTime(Make(2000, 2, 29, 0, 0, 0), ft));
}

// The date packs years since 1980, month and day; the time packs hour, minute and half the
// seconds. So 37 is 2017, 29 stands for 58 seconds, and 30 would be 60 and is refused.
TEST(CalendarTest, DosDateAndTime) {
  struct Row {
    uint16_t date, time;
    bool valid;
    int64_t fileTime;
  } rows[] = {
      {(37 << 9) | (3 << 5) | 5, (14 << 11) | (7 << 5) | 0, true, 131331964200000000LL},  // 2017-03-05 14:07:00
      {(0 << 9) | (1 << 5) | 1, 0, true, 119600064000000000LL},                           // 1980-01-01
      {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29, true, 159992927980000000LL},
      {(37 << 9) | (0 << 5) | 5, 0, false, 0},           // month 0
      {(37 << 9) | (13 << 5) | 5, 0, false, 0},          // month 13
      {(37 << 9) | (2 << 5) | 29, 0, false, 0},          // 2017-02-29
      {(37 << 9) | (3 << 5) | 0, 0, false, 0},           // day 0
      {(37 << 9) | (3 << 5) | 5, (24 << 11), false, 0},  // hour 24
      {(37 << 9) | (3 << 5) | 5, (60 << 5), false, 0},   // minute 60
      {(37 << 9) | (3 << 5) | 5, 30, false, 0},          // 60 seconds
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.date) + " " + std::to_string(row.time));
    int64_t ft = 0;
    EXPECT_EQ(PlatformDosDateTimeToFileTime(row.date, row.time, ft), row.valid);
    // A refused row has no file time to compare or to turn back.
    if (!row.valid) continue;
    EXPECT_EQ(ft, row.fileTime);
    uint16_t date = 0, time = 0;
    ASSERT_TRUE(PlatformFileTimeToDosDateTime(ft, date, time));
    EXPECT_EQ(date, row.date);
    EXPECT_EQ(time, row.time);
  }
  uint16_t date, time;
  EXPECT_FALSE(PlatformFileTimeToDosDateTime(119600064000000000LL - 1, date, time));  // 1979
  // One day after the last DOS date is in 2108, which seven bits of years since 1980 cannot hold.
  EXPECT_FALSE(PlatformFileTimeToDosDateTime(159992927980000000LL + 86400LL * kFileTimePerSecond, date, time));
  // Odd seconds round down to the two-second grain.
  ASSERT_TRUE(PlatformFileTimeToDosDateTime(131331964200000000LL + 3 * kFileTimePerSecond, date, time));
  // Three seconds are one whole two-second unit.
  EXPECT_EQ(time & 0x1F, 1);
}

class ClockTest : public ::testing::Test {
 protected:
  // Clock is global, so a zone or instant left in it would reach the tests that follow.
  void TearDown() override { Clock = ClockState(); }
};

constexpr int64_t kHour = 3600LL * kFileTimePerSecond;

TEST_F(ClockTest, LocalTimeUsesTheOffsetAtTheInstant) {
  // One hour ahead of UTC, two from the last Sunday of March to the last Sunday of October. In
  // 2018 the changes fall at 01:00 UTC on 25 March and 28 October.
  Clock.timeZone = "CET-1CEST,M3.5.0,M10.5.0/3";
  struct Row {
    SystemTime utc;
    int hours;
    bool oneWay;  // local times of the repeated hour in autumn name two instants
  } rows[] = {
      {Make(2018, 1, 15, 10, 30, 0), 1, false}, {Make(2018, 7, 15, 10, 30, 0), 2, false},
      {Make(2018, 3, 25, 0, 59, 59), 1, false},  // just before the change to summer time
      {Make(2018, 3, 25, 1, 0, 0), 2, false},   {Make(2018, 10, 28, 0, 59, 59), 2, true},
      {Make(2018, 10, 28, 1, 0, 0), 1, true},   {Make(2018, 10, 28, 2, 0, 0), 1, false},
  };
  // Whatever the current date, each instant gets its own offset.
  for (int64_t now : {131331964200000000LL, 131531964200000000LL}) {
    // The first instant lies in winter time and the second in summer time, so an offset taken from
    // the current date would fail in one of the rounds.
    Clock.fixedNow = now;
    for (const Row& row : rows) {
      int64_t utc, local, back;
      ASSERT_TRUE(PlatformSystemTimeToFileTime(row.utc, utc));
      ASSERT_TRUE(PlatformFileTimeToLocalFileTime(utc, local));
      EXPECT_EQ(local - utc, row.hours * kHour) << row.utc.month << "-" << row.utc.day << " " << row.utc.hour;
      ASSERT_TRUE(PlatformLocalFileTimeToFileTime(local, back));
      // 00:59:59 UTC on 28 October is 02:59:59 local, and one second later it is 02:00:00 again.
      // Local times in that hour fit two instants, so the way back need only succeed.
      if (!row.oneWay) {
        EXPECT_EQ(back, utc);
      }
    }
  }
}

TEST_F(ClockTest, SeamZoneLeavesTheHostZoneAlone) {
  setenv("TZ", "UTC0", 1);
  // The C library keeps the zone it has read, so tzset has to follow a change of TZ.
  tzset();
  Clock.timeZone = "EST5";
  int64_t local;
  ASSERT_TRUE(PlatformFileTimeToLocalFileTime(131331964200000000LL, local));
  // In a TZ string a positive number lies west of Greenwich: EST5 is five hours behind UTC, JST-9
  // nine hours ahead.
  EXPECT_EQ(local, 131331964200000000LL - 5 * kHour);
  EXPECT_STREQ(std::getenv("TZ"), "UTC0");

  // Without the seam the host's TZ rules.
  Clock.timeZone.reset();
  setenv("TZ", "JST-9", 1);
  tzset();
  ASSERT_TRUE(PlatformFileTimeToLocalFileTime(131331964200000000LL, local));
  EXPECT_EQ(local, 131331964200000000LL + 9 * kHour);
  // The fixture resets only Clock, so the environment is set to UTC here.
  setenv("TZ", "UTC0", 1);
  tzset();
}

TEST_F(ClockTest, FixedInstant) {
  Clock.fixedNow = 131331964200000000LL + 1234 * 10000LL;  // 2017-03-05 14:07:01.234 UTC
  Clock.timeZone = "CET-1CEST,M3.5.0,M10.5.0/3";
  EXPECT_EQ(PlatformNow(), *Clock.fixedNow);
  SystemTime t;
  PlatformGetSystemTime(t);
  ExpectSame(t, Make(2017, 3, 5, 14, 7, 1, 234, 0));
  PlatformGetLocalTime(t);
  // On 5 March summer time has not begun, so local time is one hour ahead.
  ExpectSame(t, Make(2017, 3, 5, 15, 7, 1, 234, 0));
}

TEST_F(ClockTest, RealClockMoves) {
  int64_t now = PlatformNow();
  EXPECT_GT(now, 131331964200000000LL);  // after 2017
  SystemTime t;
  PlatformGetSystemTime(t);
  EXPECT_GE(t.year, 2017);
}

}  // namespace
}  // namespace qv
