#include "pack/version_stamp.h"

#include <string>

#include "files/listing_format.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "shell/console.h"
#include "shell/line_reader.h"
#include "shell/run_state.h"

namespace qv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void ReadVersion() {
  const int32_t major = ReadNumber();
  // Wrapping, like the 32-bit sum it stands for; a huge major number is
  // not an error of its own.
  uint32_t result = static_cast<uint32_t>(major) * 100u;
  int32_t minor = 0;
  if (Reader.currentChar == '.') {
    for (int place = 0; place < 2; ++place) {
      if (Reader.currentChar != ' ') NextChar();
      minor *= 10;
      if (IsDigit(Reader.currentChar)) {
        minor += Reader.currentChar - '0';
      } else if (Reader.currentChar != ' ') {
        minor = -1;
      }
    }
    if (Reader.currentChar != ' ') NextChar();
  }
  result += static_cast<uint32_t>(minor);
  int32_t version = static_cast<int32_t>(result);
  if (Reader.currentChar != ' ' || minor < 0) {
    WriteMessage("Illegal version number");
    version = -1;
    ++Run.errorCount;
  }
  Run.versionNumber = version;
}

void StampVersion(FsHandle handle, int32_t version) {
  ConsoleWrite("Setting version number ");
  ConsoleFlush();
  int64_t creationTime = 0, lastAccessTime = 0, lastWriteTime = 0;
  if (!FsGetTimes(handle, creationTime, lastAccessTime, lastWriteTime)) {
    ConsoleWriteLine("");
    return;
  }
  SystemTime local, universal;
  PlatformGetLocalTime(local);
  PlatformGetSystemTime(universal);
  // Summer time: the stamp is a universal time that should read n:mm locally.
  const bool hourAhead = local.hour == universal.hour + 1;

  SystemTime stamp;
  if (!PlatformFileTimeToSystemTime(lastWriteTime, stamp)) {
    ConsoleWriteLine("");
    return;
  }
  int32_t hour = version / 100;
  if (hour > 0 && hourAhead) --hour;
  int32_t minute = version % 100;
  ConsoleWrite(std::to_string(version / 100) + "." + TwoDigits(version % 100));
  int32_t second = 0;
  if (minute >= 60) {
    second = 2;
    minute -= 60;
  }
  stamp.hour = static_cast<uint16_t>(hour);
  stamp.minute = static_cast<uint16_t>(minute);
  stamp.second = static_cast<uint16_t>(second);
  int64_t stamped = 0;
  // An hour past 23 is no time: the file keeps the time it had.
  if (hour < 0 || hour > 0xFFFF || !PlatformSystemTimeToFileTime(stamp, stamped)) stamped = lastWriteTime;
  if (!FsSetWriteTime(handle, stamped)) ConsoleWrite(" - Failed with error " + std::to_string(FsLastError));
  ConsoleWriteLine("");
}

}  // namespace qv
