// The writing half of the pack layout: entry headers, settings and markers
// as PACK writes them.
#include <algorithm>

#include "config/path_utils.h"
#include "config/shared_config.h"
#include "database/database.h"
#include "files/file_list.h"
#include "pack/pack_layout.h"
#include "platform/ascii_text.h"
#include "platform/calendar.h"
#include "platform/code_page.h"
#include "shell/line_reader.h"
#include "shell/run_state.h"

namespace qv {

std::string MakeRelativeTo(const std::string& cur, const std::string& path) {
  size_t common = std::min(cur.size(), path.size());
  size_t lastSlash = std::string::npos;  // 0-based position of the last matching "\"
  for (size_t i = 0; i < common; ++i) {
    if (UpperAscii(cur[i]) != UpperAscii(path[i])) break;
    if (cur[i] == '\\') lastSlash = i;
  }
  if (lastSlash == std::string::npos) return path;
  std::string result = path.substr(lastSlash + 1);
  // Every "\" of cur from the match on, except its final one, is a level up.
  for (size_t i = lastSlash; i + 1 < cur.size(); ++i) {
    if (cur[i] == '\\') result.insert(0, "..\\");
  }
  return result;
}

namespace {

// ASCII is the same in every code page: plain names need no converter.
int EntryCodePage(const std::string& path) {
  return IsAscii(path) ? kCodePageUtf8 : ArchiveCodePageOf(path, PlatformPackCodePage());
}

}  // namespace

std::string EntryKeyName(const std::string& path) {
  // Chosen from the whole path, not just the name, so that the key is cut in the same code page
  // the path is stored in.
  const int codePage = EntryCodePage(path);
  return PathTrimUpper(std::string(FitForArchive(PathNameExtOf(path), codePage, kKeyNameLimit)));
}

// A file without details is still written, with time, size and attributes 0.
void WriteEntryHeader(bool moved, const FileEntry& file) {
  const EntryDetails* details = file.Details();
  WriteEntryHeader(moved, EntryFullName(&file), details ? details->LastWriteTime : 0, details ? details->Size : 0,
                   details ? static_cast<int32_t>(details->Attributes) : 0);
}

void WriteEntryHeader(bool moved, const std::string& fullPath, int64_t lastWriteTime, uint64_t size,
                      int32_t attributes) {
  // Paths are stored without their drive: C:\DATA\A.TXT => \DATA\A.TXT.
  std::string path = fullPath;
  size_t colon = path.find(':');
  if (colon != std::string::npos) path.erase(0, colon + 1);

  // Key and path in one code page, so that a reader can tell it from the path.
  const int codePage = EntryCodePage(path);
  // The length 0 keeps a moved marker apart from a split marker, which is written with 1.
  PutKeyType(moved ? std::string(kMarkerName) : NameToArchive(EntryKeyName(path), codePage, kKeyNameLimit), 0,
             kTypeTyped, kKindList);
  PutType(kTypeNumber, kKindSingle);
  PutNumber(Run.activeMethod);

  SystemTime time;
  if (!PlatformFileTimeToSystemTime(lastWriteTime, time)) time = SystemTime{};
  PutType(kTypeNumber, kKindCounted);
  // Must match the number of values that follow: ReadTimeArray takes a fifth value as the segment
  // only when the count says it is there.
  PutNumber(5);
  PutNumber(DayNumber(time.year, time.month, time.day));
  PutNumber(time.hour);
  PutNumber(time.minute);
  PutNumber(time.second);
  PutNumber(packLayout.segmentCounter);

  PutType(kTypeSizeItem, kKindSingle);
  // Only the low 32 bits are kept: 3000000000 goes out as -1294967296, and ReadEntryHeader casts
  // it back.
  PutNumber(static_cast<int32_t>(static_cast<uint32_t>(size)));
  PutType(kTypeSet, kKindSingle);
  const uint8_t set[2] = {AttributeSetByte(attributes), 0};
  PutSet(set, 2);
  PutType(kTypeString, kKindSingle);
  PutString(NameToArchive(Run.relativePaths ? MakeRelative(path) : path, codePage, kShortStringMax));

  // A moved marker ends here and leaves the segment counter alone, so the header written next
  // carries the same number. Otherwise the data list stays open: the caller writes the blocks,
  // then one PutEnd for the data and one for the entry.
  if (moved) {
    PutEnd();
  } else {
    PutType(kTypeBlock, kKindList);
    ++packLayout.segmentCounter;
  }
}

std::string MakeRelative(const std::string& path) {
  std::string cur = FsCurrentDir(' ');
  if (cur.empty() || cur.back() != '\\') cur += '\\';
  // The path to compare has already lost its drive, so the current directory must lose its own or
  // nothing would match.
  if (cur.size() >= 2 && cur[1] == ':') cur.erase(0, 2);
  return MakeRelativeTo(cur, path);
}

// False means only that this line gave no setting, not that the file has ended. The section is
// kept in packLayout between calls; as it starts out as kIniSection, settings ahead of the first
// section line count too.
bool ReadNextSetting(TextFile& file, std::string& key, std::string& value) {
  NextLine(file);
  std::string& line = Reader.lineBuffer;
  size_t equals = line.find('=');
  if (equals != std::string::npos) {
    // Blanking the "=" lets ReadWord stop at the key's end. Only the first one goes: KEY=A=B gives
    // KEY and A=B.
    line[equals] = ' ';
    key = ReadWord().substr(0, kSharedKeyLength);
    value.clear();
    // The value is the rest of the line with its inner blanks, cut to 255 characters; it stays
    // empty when nothing follows the "=".
    if (SkipBlanks() != ' ') value = line.substr(static_cast<size_t>(Reader.linePos) - 2, kShortStringMax);
    return packLayout.iniSection == kIniSection;
  }
  std::string word = ReadWord();
  if (!word.empty() && word[0] == '[') {
    // The closing bracket may be missing; the name is cut to the same length as a key.
    word.erase(0, 1);
    if (!word.empty() && word.back() == ']') word.pop_back();
    packLayout.iniSection = word.substr(0, kSharedKeyLength);
  }
  return false;
}

// No method item is written, which is how ReadEntryHeader recognizes a setting. The key is trimmed
// and upper-cased, while the value goes out unchanged.
void WriteSettingEntry(const std::string& key, const std::string& value) {
  PutKeyType(PathTrimUpper(key), 0, kTypeTyped, kKindList);
  PutType(kTypeString, kKindSingle);
  PutString(value);
  PutEnd();
}

void WriteSplitMarker() {
  // The length 1 is what IsSplitMarker looks for; the entry has no items, so its list is ended at
  // once.
  PutKeyType(kMarkerName, 1, kTypeTyped, kKindList);
  PutEnd();
}

}  // namespace qv
