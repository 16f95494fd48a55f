/*
 * Tells the current time and the zone offset, either of which the global Clock can override.
 * Calendar times are made from PlatformNow by the calendar functions, which call back here for the
 * offset. A zone override swaps the process's TZ variable for the length of one lookup, so no
 * other thread may use the environment meanwhile.
 */
#include "platform/clock.h"

#include <time.h>

#include <cstdlib>

namespace qv {

ClockState Clock;

namespace {

// While it lives, local time is that of the clock seam's zone.
class SeamZone {
 public:
  SeamZone() {
    if (!Clock.timeZone) return;
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (hadOld_) old_ = old;
    setenv("TZ", Clock.timeZone->c_str(), 1);
    // localtime_r need not reread TZ by itself, so tzset has to follow each change of it.
    tzset();
    active_ = true;
  }
  ~SeamZone() {
    if (!active_) return;
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  SeamZone(const SeamZone&) = delete;
  SeamZone& operator=(const SeamZone&) = delete;

 private:
  bool active_ = false;
  bool hadOld_ = false;
  std::string old_;
};

}  // namespace

int64_t PlatformNow() {
  if (Clock.fixedNow) return *Clock.fixedNow;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return kFileTimeUnixEpoch + static_cast<int64_t>(now.tv_sec) * kFileTimePerSecond + now.tv_nsec / 100;
}

void PlatformGetSystemTime(SystemTime& time) {
  time = SystemTime();
  PlatformFileTimeToSystemTime(PlatformNow(), time);
}

void PlatformGetLocalTime(SystemTime& time) {
  time = SystemTime();
  int64_t local;
  // Without a zone offset the UTC time is shown as local time.
  if (!PlatformFileTimeToLocalFileTime(PlatformNow(), local)) local = PlatformNow();
  PlatformFileTimeToSystemTime(local, time);
}

bool PlatformUtcOffsetAt(int64_t unixSeconds, int64_t& offsetSeconds) {
  SeamZone zone;
  time_t instant = static_cast<time_t>(unixSeconds);
  struct tm local;
  if (!localtime_r(&instant, &local)) return false;
  offsetSeconds = local.tm_gmtoff;
  return true;
}

}  // namespace qv
