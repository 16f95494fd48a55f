// The wall clock and the time zone, with a seam for tests: a fixed instant
// and a fixed zone (a TZ string such as "UTC0" or "CET-1CEST,M3.5.0,M10.5.0/3").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/calendar.h"

namespace qv {

struct ClockState {
  std::optional<int64_t> fixedNow;      // tests: the current instant as a file time (UTC)
  std::optional<std::string> timeZone;  // tests: TZ used for local time instead of the host's
};

extern ClockState Clock;

// The current instant as a file time (UTC).
int64_t PlatformNow();

// GetSystemTime / GetLocalTime.
void PlatformGetSystemTime(SystemTime& time);
void PlatformGetLocalTime(SystemTime& time);

// Offset of local time from UTC, in seconds, in force at the given instant
// (Unix seconds); false when the host cannot tell.
bool PlatformUtcOffsetAt(int64_t unixSeconds, int64_t& offsetSeconds);

}  // namespace qv
