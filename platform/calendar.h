// Calendar conversions between file times (100 ns since 1601-01-01 UTC),
// calendar times and MS-DOS dates and times.
// file time = (Unix seconds + 11644473600) * 10^7 + nanoseconds / 100.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;  // 1970-01-01 as a file time
inline constexpr int64_t kFileTimePerSecond = 10000000LL;

// The fields of a calendar time (Windows SYSTEMTIME). dayOfWeek: 0 Sunday.
struct SystemTime {
  uint16_t year = 0;   // 1601..30827
  uint16_t month = 0;  // 1..12
  uint16_t dayOfWeek = 0;
  uint16_t day = 0;     // 1..31
  uint16_t hour = 0;    // 0..23
  uint16_t minute = 0;  // 0..59
  uint16_t second = 0;  // 0..59
  uint16_t milliseconds = 0;
};

// False for a negative file time.
bool PlatformFileTimeToSystemTime(int64_t fileTime, SystemTime& time);
// False when a field is out of range (dayOfWeek is ignored).
bool PlatformSystemTimeToFileTime(const SystemTime& time, int64_t& fileTime);

// UTC <-> local time of the host time zone (TZ), or of the clock seam's
// zone. Each uses the offset in force at the instant converted.
bool PlatformFileTimeToLocalFileTime(int64_t fileTime, int64_t& localFileTime);
bool PlatformLocalFileTimeToFileTime(int64_t localFileTime, int64_t& fileTime);

// MS-DOS date (bits 15-9 year-1980, 8-5 month, 4-0 day) and time (15-11
// hour, 10-5 minute, 4-0 seconds/2), no zone conversion. False for an
// invalid date or time, or a file time outside 1980..2107.
bool PlatformDosDateTimeToFileTime(uint16_t dosDate, uint16_t dosTime, int64_t& fileTime);
bool PlatformFileTimeToDosDateTime(int64_t fileTime, uint16_t& dosDate, uint16_t& dosTime);

}  // namespace qv
