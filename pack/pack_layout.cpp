/*
 * Reads entry headers of a pack volume from the current database reader, and converts dates and
 * attributes to and from the compact forms stored there. ReadEntryHeader takes the items strictly
 * in the order the writing side puts them out, with ReadTimeArray handling the time item and
 * rebuilding its date through DayNumberToDate. The packLayout global defined here is shared with
 * the writer, which keeps its segment count and current INI section in it.
 */
#include "pack/pack_layout.h"

#include "database/database.h"
#include "platform/ascii_text.h"
#include "platform/calendar.h"
#include "platform/code_page.h"
#include "platform/file_info.h"
#include "shell/console.h"
#include "shell/error_report.h"
#include "shell/run_state.h"

namespace qv {

PackLayout packLayout;

void ResetPackLayout() { packLayout = PackLayout{}; }

namespace {

// Division and remainder rounding towards minus infinity.
int64_t FloorDiv(int64_t a, int64_t b) {
  // C++ division cuts towards zero, so an inexact quotient of operands with opposite signs is one
  // too high: -1 / 12 gives 0 and must become -1.
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

}  // namespace

// Years are counted from March, which puts the leap day last, so (153 * m + 2) / 5 gives the days
// before month m: 31 for April (m = 1), 61 for May. For 2000-01-01, c goes from 44 to 43 and m
// becomes 10: 15705 + 306 + 1 = 16012.
int32_t DayNumber(int32_t year, int32_t month, int32_t day) {
  int64_t c = FloorMod(year, 1900) - 56;
  int64_t m = month;
  // Bring the month into 1..12, carrying whole years into c.
  c += FloorDiv(m - 1, 12);
  // The carry into c needs the original month, so it comes first. Month 0 becomes December of the
  // year before, month 13 January of the next.
  m = FloorMod(m - 1, 12) + 1;
  if (m >= 3) {
    m -= 3;
  } else {
    m += 9;
    c -= 1;
  }
  // c * 365.25 rounded down, kept in integers.
  return static_cast<int32_t>(FloorDiv(c * 1461, 4) + FloorDiv(153 * m + 2, 5) + day);
}

void DayNumberToDate(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day) {
  // Undoes DayNumber: 16012 gives x = 64047 and c = 43, then x = 307 * 5 = 1535, m = 10 and day 1;
  // as m is not below 10, that is January and 1999 becomes 2000.
  int64_t x = 4 * static_cast<int64_t>(dayNumber) - 1;
  int64_t c = FloorDiv(x, 1461);
  x = FloorDiv(x - 1461 * c + 4, 4) * 5;
  int64_t m = FloorDiv(x - 3, 153);
  day = static_cast<int32_t>(FloorDiv(x - 153 * m + 2, 5));
  int64_t y = c + 1956;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  month = static_cast<int32_t>(m);
  year = static_cast<int32_t>(y);
}

// Attributes other than these five are dropped, so they do not come back from
// AttributesFromSetByte.
uint8_t AttributeSetByte(int32_t attributes) {
  uint8_t set = 0;
  if (attributes & kAttrDirectory) set |= 1 << 3;
  if (attributes & kAttrHidden) set |= 1 << 4;
  if (attributes & kAttrReadOnly) set |= 1 << 5;
  if (attributes & kAttrSystem) set |= 1 << 6;
  if (attributes & kAttrArchive) set |= 1 << 7;
  return set;
}

int32_t AttributesFromSetByte(uint8_t set) {
  int32_t attributes = 0;
  if (set & (1 << 3)) attributes |= kAttrDirectory;
  if (set & (1 << 4)) attributes |= kAttrHidden;
  if (set & (1 << 5)) attributes |= kAttrReadOnly;
  if (set & (1 << 6)) attributes |= kAttrSystem;
  if (set & (1 << 7)) attributes |= kAttrArchive;
  return attributes;
}

namespace {

// The time array: day number, hour, minute, second, then the segment
// number when the array holds five values or more.
int64_t ReadTimeArray(int32_t& segment) {
  ExpectType(kTypeNumber, kKindCounted);
  int32_t count = GetNumber();
  int32_t dayNumber = GetNumber();
  int32_t hour = GetNumber();
  int32_t minute = GetNumber();
  int32_t second = GetNumber();
  segment = 1;
  if (count >= 5) {
    segment = GetNumber();
    --count;
  }
  // Skips values past the fifth, so that the reader stands at the size item whatever the array's
  // length.
  for (; count > 4; --count) GetNumber();

  int32_t year = 0, month = 0, day = 0;
  DayNumberToDate(dayNumber, year, month, day);
  SystemTime time;
  int64_t fileTime = 0;
  // Fields out of range (only a damaged or foreign file has them) give time 0.
  if (year < 0 || year > 0xFFFF || hour < 0 || hour > 0xFFFF || minute < 0 || minute > 0xFFFF || second < 0 ||
      second > 0xFFFF) {
    // Checked before the casts to 16 bits, which would turn 65536 into 0. The segment already read
    // stays valid.
    return 0;
  }
  time.year = static_cast<uint16_t>(year);
  time.month = static_cast<uint16_t>(month);
  time.day = static_cast<uint16_t>(day);
  time.hour = static_cast<uint16_t>(hour);
  time.minute = static_cast<uint16_t>(minute);
  time.second = static_cast<uint16_t>(second);
  if (!PlatformSystemTimeToFileTime(time, fileTime)) return 0;
  return fileTime;
}

}  // namespace

// Plain names stay on their fast path: no copy.
void DecodePackName(std::string& name, bool utf8) {
  if (!IsAscii(name)) name = NameFromArchive(name, utf8, PlatformPackCodePage());
}

EntryHeader ReadEntryHeader(int32_t& segment) {
  EntryHeader header;
  ReadEntryHeader(header, segment);
  return header;
}

// Read into the caller's header, whose path keeps its room from entry to
// entry.
void ReadEntryHeader(EntryHeader& header, int32_t& segment) {
  ExpectType(kTypeTyped, kKindList);
  // The caller may reuse one header for many entries, and a setting has neither size nor time to
  // overwrite the old ones.
  header.size = 0;
  header.fileTime = 0;
  segment = 1;
  // A setting goes straight to its string; a number item here is what marks a file entry or a
  // moved marker.
  if (TryType(kTypeNumber, kKindSingle)) {
    int32_t method = GetInteger();
    Run.activeMethod = method;
    if (method > Run.packMethod) {
      WriteMessage("Database version is " + std::to_string(method) + " but this program handles only version " +
                   std::to_string(Run.packMethod));
      RuntimeError(224, QV_HERE);
    }
    header.fileTime = ReadTimeArray(segment);
    ExpectType(kTypeSizeItem, kKindSingle);
    // Sizes from 2 GB up are stored as negative numbers; the cast restores them.
    header.size = static_cast<uint32_t>(GetNumber());
    ExpectType(kTypeSet, kKindSingle);
    uint8_t set[2] = {0, 0};
    GetSet(set, 2);
    header.attributes = AttributesFromSetByte(set[0]);
  } else {
    header.attributes = kSettingAttributes;
  }
  ExpectType(kTypeString, kKindSingle);
  GetString(header.path, kShortStringMax);
  header.utf8Names = true;
  if (header.attributes != kSettingAttributes && !IsAscii(header.path)) {
    // Decoding rewrites the path, so the encoding has to be determined first; the caller needs it
    // to decode the key.
    header.utf8Names = StoredAsUtf8(header.path, kShortStringMax);
    DecodePackName(header.path, header.utf8Names);
  }
  if (Run.debugMode) ConsoleWriteLine("Header for " + header.path);
}

}  // namespace qv
