// A fresh run for each pack test: every module record reset; console output captured; boxes answered by a
// test's handler (nobody answers unless one is set); drives mapped as the
// test says.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/path_utils.h"
#include "database/database.h"
#include "files/file_list.h"
#include "files/fs.h"
#include "pack/pack_layout.h"
#include "pack/pending_volumes.h"
#include "pack/volume_input.h"
#include "pack/volume_output.h"
#include "platform/ascii_text.h"
#include "platform/calendar.h"
#include "platform/drives.h"
#include "platform/message_box.h"
#include "shell/console.h"
#include "shell/error_report.h"
#include "shell/run_state.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {

class PackFixture : public ::testing::Test {
 protected:
  using BoxHandler = std::function<bool(const std::string& text)>;  // true: answered

  void SetUp() override {
    qvtest::ResetAllLayers();
    DrivesConfigure("");
    BoxState.terminalPath = dir_ / "no-terminal";
    BoxState.seam = [this](const std::string&, const std::string& text, BoxButtons) -> std::optional<BoxAnswer> {
      boxes_.push_back(text);
      if (boxes_.size() > 50) ADD_FAILURE() << "boxes keep coming: " << text;
      if (handler_ && boxes_.size() <= 50 && handler_(text)) return BoxAnswer::Ok;
      return std::nullopt;
    };
    output_ = std::tmpfile();
    Console.output = output_;
  }

  void TearDown() override {
    qvtest::ResetAllLayers();
    if (output_) std::fclose(output_);
    if (input_) std::fclose(input_);
    for (FileEntry* file : files_) FreeFileList(file);
  }

  // Everything written to the console so far.
  std::string Output() {
    ConsoleFlush();
    std::fflush(output_);
    std::rewind(output_);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, output_)) > 0) text.append(buffer, n);
    return text;
  }

  // Lines the console will read.
  void Input(const std::string& text) {
    input_ = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), input_);
    std::rewind(input_);
    Console.input = input_;
  }

  // A path of the test folder as the host writes it, and as the program does.
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string ProgramPath(const std::string& name) const { return PathFull(Path(name)); }

  // A file-list entry for a file of the test folder (written first).
  const FileEntry& ListEntry(const std::string& name, const std::string& bytes, int64_t lastWriteTime = 0,
                             uint32_t attributes = 0x20) {
    qvtest::WriteFile(Path(name), bytes);
    FileEntry* entry = NewFileEntry(ProgramPath(name));
    EntryDetails& details = AttachDetails(entry);
    details.Size = bytes.size();
    details.LastWriteTime = lastWriteTime;
    details.Attributes = attributes;
    files_.push_back(entry);
    return *entry;
  }

  // Packs one file stored: its entry (moved whole when it must), its blocks.
  void PackStored(const FileEntry& file, const std::string& bytes) {
    packLayout.segmentCounter = 1;
    volumeOutput.currentFile = &file;
    if (FileMovesWhole(static_cast<uint32_t>(bytes.size()))) {
      MoveFileToNextVolume(file);
    } else {
      WriteEntryHeader(false, file);
    }
    for (size_t at = 0; at < bytes.size(); at += kDataBlockSize) {
      size_t n = std::min<size_t>(kDataBlockSize, bytes.size() - at);
      WriteDataBlock(reinterpret_cast<const uint8_t*>(bytes.data()) + at, static_cast<uint32_t>(n));
    }
    PutEnd();
    PutEnd();
  }

  // Closes the last volume and puts the volumes written under their
  // temporary names in place, as the end of PACK does.
  static void CloseVolumes() {
    CloseWriter();
    EXPECT_TRUE(CommitVolumes());
  }

  // The current entry's data, read through GetBlock in pieces of want.
  std::string ReadData(uint32_t want = kDataBlockSize) {
    std::string data;
    std::vector<uint8_t> buffer(want);
    StartBlockReader(buffer.data(), want);
    while (uint32_t got = GetBlock()) data.append(reinterpret_cast<char*>(buffer.data()), got);
    return data;
  }

  // Opens the pack file and reads every entry: "KEY#segment=data size" per entry,
  // with the data of the entries whose data is wanted.
  std::vector<std::string> ReadPack(const std::string& name, std::vector<std::string>* data = nullptr,
                                    uint32_t want = kDataBlockSize) {
    std::vector<std::string> entries;
    qv::Run.packFileName = name;
    EXPECT_TRUE(OpenPackFile());
    while (MoreItems()) {
      NextEntry(false);
      std::string line = volumeInput.keyName + "#" + std::to_string(volumeInput.segment);
      if (data && volumeInput.segment == 1) {
        ExpectType(kTypeBlock, kKindList);
        data->push_back(ReadData(want));
        line += "=" + std::to_string(data->back().size());
      }
      SkipItems();
      entries.push_back(line);
    }
    ClosePackFile();
    return entries;
  }

  // Runs body; the exit code it ends the program with, or -1.
  static int HaltCode(const std::function<void()>& body) {
    try {
      body();
    } catch (const ProgramHalt& halt) {
      return halt.code;
    }
    return -1;
  }

  qvtest::TempDir dir_;
  std::vector<std::string> boxes_;
  BoxHandler handler_;
  std::FILE* output_ = nullptr;
  std::FILE* input_ = nullptr;
  std::vector<FileEntry*> files_;
};

// One entry of a volume as it lies in the file.
struct VolumeEntry {
  std::string key;
  uint32_t length = 0;  // the key's L
  int32_t segment = 0;
  EntryHeader header;
  std::vector<uint32_t> blocks;  // data block lengths
  std::string data;
};

// Every entry of a volume, its trailer checked; written sizes of the
// volume in bytes.
inline std::vector<VolumeEntry> ParseVolume(const std::string& path) {
  std::vector<VolumeEntry> entries;
  EXPECT_TRUE(OpenDatabase(path)) << path;
  EXPECT_EQ(ReadTitle(), "ZIP");
  while (MoreItems()) {
    VolumeEntry entry;
    KeyHeader key = GetKey();
    entry.key = key.name;
    entry.length = key.length;
    if (IsSplitMarker(key.name, key.length)) {
      ExpectType(kTypeTyped, kKindList);
    } else {
      entry.header = ReadEntryHeader(entry.segment);
      if (TryType(kTypeBlock, kKindList)) {
        while (int32_t n = GetNumber()) {
          entry.blocks.push_back(static_cast<uint32_t>(n));
          std::string bytes(static_cast<size_t>(n), '\0');
          GetBytes(bytes.data(), static_cast<uint32_t>(n));
          entry.data += bytes;
        }
      }
    }
    EXPECT_FALSE(MoreItems()) << "end of entry " << entry.key;
    entries.push_back(entry);
  }
  RequireKey("END");
  CloseReader();
  return entries;
}

// An entry as "KEY(L)#segment:n,n,n".
inline std::string Shape(const std::vector<VolumeEntry>& entries) {
  std::string text;
  for (const VolumeEntry& e : entries) {
    if (!text.empty()) text += " ";
    text += e.key + "(" + std::to_string(e.length) + ")";
    if (e.segment) text += "#" + std::to_string(e.segment);
    if (!e.blocks.empty()) text += ":";
    for (size_t i = 0; i < e.blocks.size(); ++i) text += (i ? "," : "") + std::to_string(e.blocks[i]);
  }
  return text;
}

inline int64_t FileTimeOf(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                          uint16_t second) {
  SystemTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  int64_t fileTime = 0;
  EXPECT_TRUE(PlatformSystemTimeToFileTime(time, fileTime));
  return fileTime;
}

inline std::string Upper(std::string name) {
  name = UpperAscii(name);
  return name;
}

// Bytes as "CE 00 00".
inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// Patterned data that no block boundary can hide.
inline std::string Pattern(size_t size, uint32_t seed = 1) {
  std::string bytes(size, '\0');
  uint32_t x = seed;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return bytes;
}

}  // namespace qv
