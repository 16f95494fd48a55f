// Drive kinds, free space and MS-DOS times. None of these touch FsLastError.
#include "files/fs.h"

#include "platform/drives.h"
#include "platform/volumes.h"

namespace qv {

namespace {

// Days from 1601-01-01 to the given day of the proleptic Gregorian calendar.
int64_t DaysSince1601(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  int64_t sinceEpoch = era * 146097 + dayOfEra - 719468;  // 1970-01-01 is day 0
  return sinceEpoch + 134774;                             // 1601-01-01 to 1970-01-01
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

uint8_t FsDriveKind(char letter, const std::string& path) { return PlatformDriveKind(letter, path); }

bool FsFreeSpace(char letter, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector, uint32_t& freeClusters,
                 uint32_t& totalClusters, const std::string& path) {
  PlatformVolumeSpace space;
  bool ok = PlatformFreeSpace(letter, path, space) == 0;
  sectorsPerCluster = space.sectorsPerCluster;
  bytesPerSector = space.bytesPerSector;
  freeClusters = space.freeClusters;
  totalClusters = space.totalClusters;
  return ok;
}

int64_t FsDosTime(uint32_t dosDateTime) {
  uint32_t date = dosDateTime >> 16;
  uint32_t time = dosDateTime & 0xFFFF;
  int year = 1980 + static_cast<int>(date >> 9);
  int month = static_cast<int>((date >> 5) & 0x0F);
  int day = static_cast<int>(date & 0x1F);
  int hour = static_cast<int>(time >> 11);
  int minute = static_cast<int>((time >> 5) & 0x3F);
  int second = static_cast<int>(time & 0x1F) * 2;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return 0;
  if (hour > 23 || minute > 59 || second > 59) return 0;
  int64_t seconds = DaysSince1601(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return seconds * 10000000LL;
}

}  // namespace qv
