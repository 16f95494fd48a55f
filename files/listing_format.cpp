/*
 * Turns names, sizes and times into the text of listings. The formatters share one state,
 * ListingFormat, which holds the regional settings, loaded by the first call that needs them, and
 * the text of the last stamp. FormatEntryLine gathers an entry's name, directory and details,
 * converts its time to local time and joins the fields asked for. FormatFileTime and FormatStamp
 * take the file time unconverted. The shared state has no lock, so calls from several threads need
 * one outside.
 */
#include "files/listing_format.h"

#include "config/path_utils.h"
#include "files/file_list.h"
#include "platform/ascii_text.h"

namespace qv {

ListingFormatState ListingFormat;

namespace {

constexpr size_t kMaxShortDateFormat = 15;

const RegionalSettings& Regional() {
  if (!ListingFormat.loaded) {
    ListingFormat.regional = PlatformRegionalSettings();
    // FormatDate looks for its letters in what is left, so a day or month letter beyond the 15th
    // character counts as absent.
    if (ListingFormat.regional.shortDateFormat.size() > kMaxShortDateFormat) {
      ListingFormat.regional.shortDateFormat.resize(kMaxShortDateFormat);
    }
    ListingFormat.loaded = true;
  }
  return ListingFormat.regional;
}

// 1-based position of c in text, 0 when absent.
size_t Pos(char c, const std::string& text) {
  const size_t p = text.find(c);
  return p == std::string::npos ? 0 : p + 1;
}

// The blank goes in even when field is empty, so a missing date or time still leaves its blank in
// the line.
void AppendSpaced(std::string& line, const std::string& field) {
  if (!line.empty() && line.size() < kShortStringMax) line += ' ';
  line += field;
}

}  // namespace

// Replaces the whole state, so the kept stamp, built with the old separators, goes too.
void ResetListingFormat() { ListingFormat = ListingFormatState(); }

std::string PrintableName(const std::string& name) {
  std::string shown;
  shown.reserve(name.size());
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += '^';
      // Flipping bit 0x40 gives the caret letter: 0x0A becomes 0x4A, "J", and 0x7F becomes 0x3F,
      // "?".
      shown += static_cast<char>(byte ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string TwoDigits(int n) {
  std::string out(2, '0');
  out[0] = static_cast<char>('0' + n / 10);
  out[1] = static_cast<char>('0' + n % 10);
  return out;
}

std::string FormatTime(const SystemTime& time) {
  return TwoDigits(time.hour) + Regional().timeSeparator + TwoDigits(time.minute);
}

std::string FormatDate(const SystemTime& time) {
  const RegionalSettings& regional = Regional();
  const std::string& format = regional.shortDateFormat;
  size_t day = Pos('d', format);
  if (day == 0) day = Pos('D', format);
  size_t month = Pos('m', format);
  if (month == 0) month = Pos('M', format);
  const std::string dd = TwoDigits(time.day);
  const std::string mm = TwoDigits(time.month);
  const std::string yyyy = TwoDigits(time.year / 100) + TwoDigits(time.year % 100);
  const char separator = regional.dateSeparator;
  // Only the order of day and month follows the format; the year comes last. "M/d/yyyy" has month
  // at 1 and day at 3, so the month leads. An absent letter counts as position 0.
  if (month < day) return mm + separator + dd + separator + yyyy;
  return dd + separator + mm + separator + yyyy;
}

std::string FormatFileTime(int64_t fileTime) {
  SystemTime time;
  if (!PlatformFileTimeToSystemTime(fileTime, time)) return {};
  return FormatDate(time) + ' ' + FormatTime(time);
}

// The reference points into ListingFormat: a call for another minute or a reset changes the text
// behind it, so copy it to keep it. The starting stampMinute of -2 matches no time, which makes
// the first call format.
const std::string& FormatStamp(int64_t fileTime) {
  // Date and minute are all the text shows, and both follow from the minute.
  const int64_t minute = fileTime < 0 ? -1 : fileTime / (60 * kFileTimePerSecond);
  ListingFormatState& state = ListingFormat;
  if (minute != state.stampMinute) {
    SystemTime time;
    if (!PlatformFileTimeToSystemTime(fileTime, time)) time = SystemTime();
    state.stampText = FormatDate(time) + ' ' + FormatTime(time);
    state.stampMinute = minute;
  }
  return state.stampText;
}

std::string FormatEntryLine(const FileEntry* entry, uint32_t fields) {
  const EntryDetails noDetails;
  const EntryDetails* details = entry->Details();
  if (details == nullptr) details = &noDetails;

  const PathParts parts = PathSplit(std::string(entry->Name()));
  std::string directory = parts.Dir;
  if (entry->Directory != nullptr) {
    directory = entry->Directory->Name();
    const size_t colon = directory.find(':');
    if (colon != std::string::npos) directory.erase(0, colon + 1);
  }
  if (directory.empty() || directory.back() != '\\') directory += '\\';

  SystemTime local;
  int64_t localTime = 0;
  const bool haveTime = (fields & (kFieldDate | kFieldTime)) != 0 &&
                        PlatformFileTimeToLocalFileTime(details->LastWriteTime, localTime) &&
                        PlatformFileTimeToSystemTime(localTime, local);

  std::string line;
  if (fields & kFieldDirectory) line += directory;
  if (fields & kFieldName) line += parts.Name;
  if (fields & kFieldExtension) line += parts.Ext;
  if (fields & kFieldSize) {
    // Without kFieldFullSize, a size of 4294967297 prints as 1.
    AppendSpaced(line,
                 std::to_string((fields & kFieldFullSize) ? details->Size : static_cast<uint32_t>(details->Size)));
  }
  if (fields & kFieldDate) AppendSpaced(line, haveTime ? FormatDate(local) : std::string());
  if (fields & kFieldTime) AppendSpaced(line, haveTime ? FormatTime(local) : std::string());

  for (char& c : line) {
    if (static_cast<unsigned char>(c) <= 16) c = '\0';
  }
  CutAtCharacter(line, kShortStringMax);
  return line;
}

}  // namespace qv
