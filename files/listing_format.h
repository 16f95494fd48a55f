// Listing formats: two-digit numbers, times of day, dates in the regional
// day/month order, and the one-line rendering of a FileEntry that PACK's
// progress lines and the PKZIP listing print.
//
// Regional values are read once, on first use, from the platform's regional
// settings (the host locale, or its seam) and kept for the run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/calendar.h"
#include "platform/locale.h"

namespace qv {

struct FileEntry;

// Field bits of FormatEntryLine.
inline constexpr uint32_t kFieldDirectory = 1u << 2;  // without its drive, ending in "\"
inline constexpr uint32_t kFieldName = 1u << 3;       // without the extension
inline constexpr uint32_t kFieldExtension = 1u << 4;  // with its "."
inline constexpr uint32_t kFieldSize = 1u << 7;       // low 32 bits, decimal
inline constexpr uint32_t kFieldDate = 1u << 8;       // LastWriteTime, local
inline constexpr uint32_t kFieldTime = 1u << 9;       // LastWriteTime, local, hours and minutes
inline constexpr uint32_t kFieldFullSize = 1u << 10;  // with Size: all 64 bits (PKZIP members of 4 GiB and more)
// All six, and all but the directory.
inline constexpr uint32_t kPackFields =
    kFieldDirectory | kFieldName | kFieldExtension | kFieldSize | kFieldDate | kFieldTime;
inline constexpr uint32_t kPkzipFields = kPackFields & ~kFieldDirectory;
static_assert(kPackFields == 924 && kPkzipFields == 920, "the field sets listings are known by");

struct ListingFormatState {
  bool loaded = false;        // regional values read
  RegionalSettings regional;  // separators and short date format (at most 15 characters)
  int64_t stampMinute = -2;   // of stampText: minutes since 1601, -1 for an invalid time
  std::string stampText;      // the last FormatStamp
};

extern ListingFormatState ListingFormat;

// Forget the regional values so the next use reads them again (tests).
void ResetListingFormat();

// 7 => "07"; n is 0..99.
std::string TwoDigits(int n);
// "14:07" with the regional time separator.
std::string FormatTime(const SystemTime& time);
// "05/03/2017" day first or "03/05/2017" month first, with the regional
// date separator.
std::string FormatDate(const SystemTime& time);
// FormatDate, a blank and FormatTime of a file time taken as it is (no
// conversion to local time); empty when it is not a valid date.
std::string FormatFileTime(int64_t fileTime);
// The same, but an invalid file time reads as the zero system time
// ("00/00/0000 00:00"). The text of the last minute asked for is kept: the
// entries of a pack file come in runs of one minute.
const std::string& FormatStamp(int64_t fileTime);

// A name to show: each control byte (below 0x20, and 0x7F) in caret
// notation, so that no name can drive a terminal or split a line:
// "A\x1B[31m.TXT" => "A^[[31m.TXT", a line feed => "^J", 0x7F => "^?".
std::string PrintableName(const std::string& name);

// One line of the requested fields. REPORT.TXT in C:\DATA\, 4096 bytes,
// 15 January 2018 10:30 local, kPackFields, day first:
//   "\DATA\REPORT.TXT 4096 15/01/2018 10:30"
// Bytes of code 16 or less become zero bytes; cut at 255.
std::string FormatEntryLine(const FileEntry* entry, uint32_t fields);

}  // namespace qv
