// The layout of a pack-file volume: a database file titled "ZIP" whose
// content is a list of entries, each a key item of type byte 0xCF.
//
//   file entry    KEY(name, 0) CF 06 method 46 05 day hour min sec segment
//                 07 size 08 01 set 09 path CE {n bytes}... 00 00
//   moved marker  KEY("...", 0) CF <items 1 to 5 of the entry it announces> 00
//   split marker  KEY("...", 1) CF 00
//   setting       KEY(NAME, 0) CF 09 value 00
//
// Entries are written through the current database writer and read through
// the current reader.
#pragma once

#include <cstdint>
#include <string>

#include "files/fs.h"

namespace qv {

struct FileEntry;

inline constexpr uint32_t kDataBlockSize = 8192;       // largest data block written
inline constexpr int32_t kSettingAttributes = 0x7FFF;  // EntryHeader.attributes of a setting
inline constexpr const char* kMarkerName = "...";      // key of both markers
inline constexpr int kTypeSizeItem = 7;                // the size item: a number, typed apart from the method (6)

// What a reader gets from an entry.
struct EntryHeader {
  uint32_t size = 0;       // low 32 bits of the file size; 0 for a setting
  int64_t fileTime = 0;    // no time-zone conversion, whole seconds; 0 for a setting
  int32_t attributes = 0;  // Windows bits (kAttr*), kSettingAttributes for a setting
  std::string path;        // stored path, or a setting's value (at most 255 as stored)
  bool utf8Names = true;   // key and path were written in UTF-8, not in the pack code page
};

inline bool IsSplitMarker(const std::string& key, uint32_t length) {
  return key == kMarkerName && length >= 1 && length <= 4;
}

inline constexpr const char* kIniSection = "QUORVANE";  // the section packed as settings

struct PackLayout {
  int32_t segmentCounter = 1;            // writer: segment of the next file entry
  std::string iniSection = kIniSection;  // section of the INI file being packed
};
extern PackLayout packLayout;
void ResetPackLayout();

// Day numbers: 1 March 1956 is 1, every fourth year a leap year; the year
// is taken modulo 1900.  2000-01-01 => 16012; 1601-01-01 => 564253 (read
// back as 3501-01-01); 0000-00-00 => -20545.
int32_t DayNumber(int32_t year, int32_t month, int32_t day);
void DayNumberToDate(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day);

// Attribute set byte: bit 3 directory, 4 hidden, 5 read-only, 6 system,
// 7 archive.  read-only + archive => 0xA0.
uint8_t AttributeSetByte(int32_t attributes);
int32_t AttributesFromSetByte(uint8_t set);

// Key of a file entry: name and extension of the path, cut to 31 bytes as
// written (never inside a character), then trimmed and upper-cased.
std::string EntryKeyName(const std::string& path);

// A key as read into UTF-8 (in place); utf8: as its entry's path was written.
void DecodePackName(std::string& name, bool utf8);

// Writes the key and items 1 to 5 for the file, then 00 (moved) or the
// data type byte CE and the segment counter goes up by one.
void WriteEntryHeader(bool moved, const FileEntry& file);
// The same for a file given by its full path and details.
void WriteEntryHeader(bool moved, const std::string& fullPath, int64_t lastWriteTime, uint64_t size,
                      int32_t attributes);

// Called right after GetKey; leaves the reader at the data type byte of a
// file entry, or at the 00 that ends a setting or marker. A file entry's
// path comes decoded, a setting's value as its bytes. Sets
// activeMethod; a method above packMethod ends the run (runtime error 224).
EntryHeader ReadEntryHeader(int32_t& segment);
void ReadEntryHeader(EntryHeader& header, int32_t& segment);  // the same, into header

// Relative to the current directory (RELATIVE option).
std::string MakeRelative(const std::string& path);
// With cur \DATA\SUB\: \DATA\SUB\A.TXT => A.TXT; \DATA\B.TXT => ..\B.TXT;
// \OTHER\C.TXT => ..\..\OTHER\C.TXT; a path sharing no "\" is kept.
std::string MakeRelativeTo(const std::string& cur, const std::string& path);

// Next line of the INI file, read through the line reader; true with the
// key (at most 15) and value (at most 255) of a QUORVANE setting. The line
// reader's endOfInput tells the end of the file.
bool ReadNextSetting(TextFile& file, std::string& key, std::string& value);
void WriteSettingEntry(const std::string& key, const std::string& value);
// KEY("...", 1) CF 00: the file's data goes on in the next volume.
void WriteSplitMarker();

}  // namespace qv
