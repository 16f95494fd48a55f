#include "pack/volume_input.h"

#include <algorithm>
#include <cstring>

#include "config/error_text.h"
#include "database/database.h"
#include "pack/volume_names.h"
#include "platform/ascii_text.h"
#include "platform/message_box.h"
#include "shell/console.h"
#include "shell/error_report.h"
#include "shell/line_reader.h"
#include "shell/log_file.h"
#include "shell/run_state.h"

namespace qv {

VolumeInput volumeInput;

void ResetVolumeInput() { volumeInput = VolumeInput{}; }

namespace {

constexpr int kExitNoNextVolume = 199;

// A block length; the 0 that ends the data list included.
uint32_t ReadBlockLength() {
  int16_t length = GetInteger();
  if (length < 0) throw EInvalidRFF("Number out of range", ReadPosition() - 1, QV_HERE);
  return static_cast<uint32_t>(length);
}

// Reader at a split marker's type byte: its empty list and the end of the
// volume's content, then the volume holding the next segment.
void FollowSplitMarker() {
  ExpectType(kTypeTyped, kKindList);
  SkipItems();
  ExpectType(0, kKindSingle);
  ++volumeInput.segment;
  NextVolume();
}

// Reader after the 0 that ends a data list: the rest of the entry, then a
// split marker is followed. A file that ends there holds no marker; the
// entry is finished, and reading the next one meets the damage. A key whose
// length byte is not the marker's is not read on, so that an entry cut in
// its key is met only where it is read as the next entry.
bool SplitMarkerFollows() {
  if (ReadAtEnd()) return false;
  SkipItems();
  if (ReadAtEnd() || !MoreItems()) return false;
  const bool markerLength = GetByte() == std::strlen(kMarkerName);
  StepBack();
  return markerLength && NextEntry(true);
}

}  // namespace

bool OpenPackFile() {
  std::string& name = Run.packFileName;
  if (name.empty()) name = ConsoleAskName("ZIP file name: ");
  if (name.empty()) {
    openResult = kOpenNoName;
    return false;
  }
  if (OpenDatabase(name)) {
    name = UpperAscii(name);
    if (ReadTitle() != "ZIP") {
      openResult = kOpenNotPackFile;
      WriteMessage(name + " is not a Quorvane ZIP file");
      CloseReader();
    }
  } else if (Run.logOpen) {
    ReportOpenError(Channel::kLog, name, openResult);
  } else {
    WriteMessage(ErrorText(openResult, name));
  }
  return openResult == kOpenOk;
}

bool NextEntry(bool continuation) {
  VolumeInput& in = volumeInput;
  int64_t start = ReadPosition();
  KeyHeader key = GetKey();
  if (Run.debugMode) ConsoleWriteLine("Key " + key.name + " at " + std::to_string(ReadPosition()));
  if (IsSplitMarker(key.name, key.length)) {
    FollowSplitMarker();
    return true;
  }
  if (continuation) {
    // Only a split marker continues the data; nothing else is read here.
    SeekTo(start);
    return false;
  }
  in.remaining = 0;
  in.dataEnded = false;
  in.keyName = key.name;
  if (key.name == kMarkerName) {
    // Moved-entry marker: the file it announces starts the next volume.
    ReadEntryHeader(in.header, in.segment);
    SkipItems();
    ExpectType(0, kKindSingle);
    NextVolume();
    return false;
  }
  if (!key.name.empty()) ReadEntryHeader(in.header, in.segment);
  if (in.header.attributes != kSettingAttributes) DecodePackName(in.keyName, in.header.utf8Names);
  return false;
}

void StartBlockReader(uint8_t* destination, uint32_t want) {
  VolumeInput& in = volumeInput;
  in.destination = destination;
  in.want = want;
  in.remaining = 0;
  in.got = 0;
  in.readIndex = 1;
  in.unexpectedEnd = false;
  in.more = true;
  in.dataEnded = false;
}

uint32_t GetBlock() {
  VolumeInput& in = volumeInput;
  while (in.remaining == 0 && !in.dataEnded) {
    in.remaining = ReadBlockLength();
    if (in.remaining > 0) break;
    // The data list has ended. It goes on in the next volume only when a
    // split marker follows the entry, however much has been written.
    int64_t afterData = ReadPosition();
    if (SplitMarkerFollows()) {
      ExpectType(kTypeBlock, kKindList);
    } else {
      if (ReadPosition() != afterData) SeekTo(afterData);
      in.dataEnded = true;
    }
  }
  in.got = std::min(in.remaining, in.want);
  if (Run.debugMode) {
    ConsoleWriteLine("getblock of size " + std::to_string(in.remaining) + "(" + std::to_string(in.got) + ")");
  }
  in.readIndex = 1;
  if (in.got > 0) {
    GetBytes(in.destination, in.got);
  } else {
    in.unexpectedEnd = true;
    in.more = false;
  }
  in.remaining -= in.got;
  return in.got;
}

uint32_t GetBlockInto(uint8_t* destination, uint32_t want) {
  volumeInput.destination = destination;
  volumeInput.want = want;
  return GetBlock();
}

void NextVolume() {
  VolumeInput& in = volumeInput;
  std::string& name = Run.packFileName;
  RequireKey("END");
  CloseReader();
  const int32_t drive = DriveIndex(name);
  const bool diskette = IsDisketteDrive(drive);
  bool tryNextName = true;
  for (;;) {
    if (!diskette) {
      if (tryNextName) tryNextName = IncrementName(name);
      if (!tryNextName) name = ConsoleAskName("Name of next ZIP file: ");
    } else {
      ShowInfo("Please insert diskette " + std::to_string(in.segment) + " in drive " + static_cast<char>('A' + drive) +
               " and press Enter");
      // Nobody is there to change the diskette: it is not coming.
      if (!PlatformBoxWasAnswered()) name.clear();
    }
    if (name.empty()) Halt(kExitNoNextVolume);
    if (!OpenPackFile()) {
      tryNextName = false;
      continue;
    }
    LogWriteLine("Reading " + name);
    KeyHeader key = GetKey();
    int32_t segment = 1;
    EntryHeader first = ReadEntryHeader(segment);
    if (first.path == in.header.path && first.fileTime == in.header.fileTime && segment == in.segment) {
      in.keyName = key.name;
      DecodePackName(in.keyName, first.utf8Names);
      return;
    }
    WriteMessage(diskette ? "Wrong diskette" : "Wrong ZIP file");
    ConsoleWrite("Read segment " + std::to_string(segment) + " of " +
                 ListingLine(first.size, first.fileTime, first.path));
    ConsoleWrite("Want segment " + std::to_string(in.segment) + " of " +
                 ListingLine(in.header.size, in.header.fileTime, in.header.path));
    CloseReader();
    tryNextName = false;
  }
}

void ClosePackFile() { CloseReader(); }

}  // namespace qv
