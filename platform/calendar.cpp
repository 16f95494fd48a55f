/*
 * Converts between file times, calendar fields and DOS words by way of a count of whole days. The
 * two civil-day functions count from 1970 and file times from 1601, so a fixed number of days is
 * added or taken between them. The DOS conversions are built on the calendar pair and rely on its
 * range checks, while the local-time conversions only shift by the offset that the clock code
 * supplies.
 */
#include "platform/calendar.h"

#include "platform/clock.h"

namespace qv {

namespace {

constexpr int64_t kFileTimePerDay = 86400LL * kFileTimePerSecond;
constexpr int64_t kDaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years run from March here, so that a leap day is the last day of its year: 2000-02-29 belongs
  // to 1999.
  year -= month <= 2;
  // Division truncates toward zero, so a negative year is lowered first to round down: -1 gives
  // era -1 and year 399 of it.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // The days before a month counted from March: April (1) gives 155 / 5 = 31, May (2) gives 308 /
  // 5 = 61.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01,
  // which therefore comes out as 0.
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // The leap days are taken out before dividing by 365. Day 1460, the leap day ending the fourth
  // year, gives 1459 / 365 = 3; undiminished it would give 4, the next year.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // The inverse of the month formula above: day 31 gives 157 / 153 = 1, which is April, and then
  // 31 - 31 + 1 = 1 as its day.
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The index needs a month in 1..12; ValidDate tests that before it calls here.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

bool ValidDate(unsigned year, unsigned month, unsigned day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

}  // namespace

bool PlatformFileTimeToSystemTime(int64_t fileTime, SystemTime& time) {
  if (fileTime < 0) return false;
  int64_t days = fileTime / kFileTimePerDay;
  int64_t rest = fileTime % kFileTimePerDay;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days - kDaysFrom1601To1970, year, month, day);
  // The largest file time falls in the year 30828, so the year fits 16 bits.
  time.year = static_cast<uint16_t>(year);
  time.month = static_cast<uint16_t>(month);
  time.day = static_cast<uint16_t>(day);
  time.dayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  time.hour = static_cast<uint16_t>(rest / (3600 * kFileTimePerSecond));
  time.minute = static_cast<uint16_t>(rest / (60 * kFileTimePerSecond) % 60);
  time.second = static_cast<uint16_t>(rest / kFileTimePerSecond % 60);
  time.milliseconds = static_cast<uint16_t>(rest / 10000 % 1000);
  return true;
}

bool PlatformSystemTimeToFileTime(const SystemTime& time, int64_t& fileTime) {
  // 30827 is the last whole year that a 64-bit file time can hold, so the products below cannot
  // overflow.
  if (time.year < 1601 || time.year > 30827 || !ValidDate(time.year, time.month, time.day) || time.hour > 23 ||
      time.minute > 59 || time.second > 59 || time.milliseconds > 999) {
    return false;
  }
  int64_t days = DaysFromCivil(time.year, time.month, time.day) + kDaysFrom1601To1970;
  int64_t seconds = days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
  fileTime = seconds * kFileTimePerSecond + time.milliseconds * 10000LL;
  return true;
}

bool PlatformFileTimeToLocalFileTime(int64_t fileTime, int64_t& localFileTime) {
  int64_t offset;
  int64_t unixSeconds = (fileTime - kFileTimeUnixEpoch) / kFileTimePerSecond;
  if (fileTime < 0 || !PlatformUtcOffsetAt(unixSeconds, offset)) return false;
  localFileTime = fileTime + offset * kFileTimePerSecond;
  return localFileTime >= 0;
}

bool PlatformLocalFileTimeToFileTime(int64_t localFileTime, int64_t& fileTime) {
  if (localFileTime < 0) return false;
  int64_t localSeconds = (localFileTime - kFileTimeUnixEpoch) / kFileTimePerSecond;
  // The offset in force at the UTC instant found; a second look settles
  // instants near a change of offset.
  int64_t guess, offset;
  if (!PlatformUtcOffsetAt(localSeconds, guess) || !PlatformUtcOffsetAt(localSeconds - guess, offset)) return false;
  // With Central European time on the day summer time ends, local 01:30 read as UTC lies after the
  // change and guesses 1 hour. The second look, at 00:30 UTC, finds 2 hours, and the result is
  // 23:30 UTC of the day before.
  fileTime = localFileTime - offset * kFileTimePerSecond;
  return fileTime >= 0;
}

bool PlatformDosDateTimeToFileTime(uint16_t dosDate, uint16_t dosTime, int64_t& fileTime) {
  SystemTime t;
  t.year = static_cast<uint16_t>(1980 + (dosDate >> 9));
  t.month = (dosDate >> 5) & 0x0F;
  t.day = dosDate & 0x1F;
  t.hour = dosTime >> 11;
  t.minute = (dosTime >> 5) & 0x3F;
  t.second = static_cast<uint16_t>((dosTime & 0x1F) * 2);
  // The bit fields can hold values no calendar has, such as month 0 or 13 and second 62; the range
  // check in this call refuses them, so an all-zero date gives false.
  return PlatformSystemTimeToFileTime(t, fileTime);
}

bool PlatformFileTimeToDosDateTime(int64_t fileTime, uint16_t& dosDate, uint16_t& dosTime) {
  SystemTime t;
  // Seven bits of year reach from 1980 to 1980 + 127 = 2107.
  if (!PlatformFileTimeToSystemTime(fileTime, t) || t.year < 1980 || t.year > 2107) return false;
  dosDate = static_cast<uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
  // Odd seconds are rounded down: 59 is stored as 29 and reads back as 58.
  dosTime = static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  return true;
}

}  // namespace qv
