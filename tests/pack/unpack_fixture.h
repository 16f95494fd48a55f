// What the UNPACK and CAT tests share: the test folder as the current
// directory, fixed regional formats, boxes caught with their captions and
// answered from a queue, packs made by PACK itself or written entry by
// entry (for keys, sizes and data PACK never writes), and Unpack run on a
// line of arguments.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/error_text.h"
#include "config/path_utils.h"
#include "config/shared_config.h"
#include "database/database.h"
#include "files/listing_format.h"
#include "pack/pack_files.h"
#include "pack/unpack.h"
#include "platform/clock.h"
#include "platform/host_calls.h"
#include "shell/line_reader.h"
#include "shell/log_file.h"
#include "tests/pack/pack_fixture.h"

namespace qv {

// One entry as a test writes it. A setting when setting is on (path is its
// value); otherwise a file entry whose blocks are written as given.
struct RawEntry {
  std::string key;
  std::string path;                 // stored path
  std::vector<std::string> blocks;  // data blocks, each written as one
  int32_t method = 0;
  int64_t time = 0;  // 0 reads back as 3501-01-01
  int32_t attributes = kAttrArchive;
  int64_t size = -1;  // -1: the bytes of the blocks
  int32_t segment = 1;
  bool setting = false;
};

class UnpackFixture : public PackFixture {
 protected:
  // The time of entries written without one: 1 May 2020 10:30:00.
  static int64_t EntryTime() { return FileTimeOf(2020, 5, 1, 10, 30, 0); }

  void SetUp() override {
    PackFixture::SetUp();
    if (const char* home = std::getenv("QVZIP_HOME")) savedHome_ = home;
    setenv("QVZIP_HOME", Path("home").c_str(), 1);
    unsetenv("QUORVANE");
    qvtest::MakeDirs(Path("home"));
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    Clock.timeZone = "UTC0";
    ListingFormat.loaded = true;
    ListingFormat.regional = RegionalSettings{};
    BoxState.seam = [this](const std::string& caption, const std::string& text,
                           BoxButtons buttons) -> std::optional<BoxAnswer> {
      boxes_.push_back(text.empty() ? caption : text);
      if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
      if (answers_.empty()) return BoxAnswer::No;
      BoxAnswer answer = answers_.front() ? BoxAnswer::Yes : BoxAnswer::No;
      answers_.pop_front();
      return answer;
    };
  }

  void TearDown() override {
    std::filesystem::current_path(oldCwd_);
    unsetenv("QUORVANE");
    if (savedHome_) {
      setenv("QVZIP_HOME", savedHome_->c_str(), 1);
    } else {
      unsetenv("QVZIP_HOME");
    }
    PackFixture::TearDown();
  }

  // Runs Unpack (listing for CAT) on the arguments; the console output it
  // wrote.
  std::string Unpack(const std::string& arguments, bool listing = false) {
    const size_t before = Output().size();
    Reader = LineReader{};
    Reader.lineBuffer = arguments;
    qv::Unpack(listing);
    return Output().substr(before);
  }
  std::string Cat(const std::string& arguments) { return Unpack(arguments, true); }

  // PACK (method 0, 2 or 3) of the arguments, as the command runs it.
  void Pack(const std::string& arguments, int32_t method = kMethodDeflate) {
    Reader = LineReader{};
    Reader.lineBuffer = arguments;
    PackFiles(method);
    // The options a test set stay for the UNPACK after it; the volume size
    // goes back to none.
    qvtest::ResetPackLayers();
    qv::Run.sizeLimit = kNoSizeLimit;
    Reader = LineReader{};
  }

  // Writes files of the test folder: name => bytes.
  void Files(const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
      std::filesystem::path path = Path(name);
      qvtest::MakeDirs(path.parent_path().string());
      qvtest::WriteFile(path.string(), bytes);
    }
  }

  // A one-volume pack of the entries, each exactly as given.
  void WritePack(const std::string& name, const std::vector<RawEntry>& entries) {
    ASSERT_TRUE(CreateDatabase(Path(name)));
    WriteTitle("ZIP");
    for (const RawEntry& e : entries) WriteRawEntry(e);
    CloseWriter();
  }

  static void WriteRawEntry(const RawEntry& e) {
    PutKeyType(e.key, 0, kTypeTyped, kKindList);
    if (!e.setting) {
      PutType(kTypeNumber, kKindSingle);
      PutNumber(e.method);
      SystemTime time;
      if (!PlatformFileTimeToSystemTime(e.time, time)) time = SystemTime{};
      PutType(kTypeNumber, kKindCounted);
      PutNumber(5);
      PutNumber(DayNumber(time.year, time.month, time.day));
      PutNumber(time.hour);
      PutNumber(time.minute);
      PutNumber(time.second);
      PutNumber(e.segment);
      int64_t size = e.size;
      if (size < 0) {
        size = 0;
        for (const std::string& b : e.blocks) size += static_cast<int64_t>(b.size());
      }
      PutType(kTypeSizeItem, kKindSingle);
      PutNumber(static_cast<int32_t>(size));
      PutType(kTypeSet, kKindSingle);
      const uint8_t set[2] = {AttributeSetByte(e.attributes), 0};
      PutSet(set, 2);
    }
    PutType(kTypeString, kKindSingle);
    PutString(e.path);
    if (!e.setting) {
      PutType(kTypeBlock, kKindList);
      for (const std::string& b : e.blocks) PutBlock(b.data(), static_cast<uint32_t>(b.size()));
      PutEnd();
    }
    PutEnd();
  }

  // A stored file entry of the bytes, in blocks of 8192.
  static RawEntry Stored(const std::string& key, const std::string& path, const std::string& bytes, int64_t time = -1) {
    RawEntry e;
    e.key = key;
    e.path = path;
    e.time = time < 0 ? EntryTime() : time;
    for (size_t at = 0; at < bytes.size(); at += kDataBlockSize) e.blocks.push_back(bytes.substr(at, kDataBlockSize));
    return e;
  }

  static RawEntry Setting(const std::string& key, const std::string& value) {
    RawEntry e;
    e.key = key;
    e.path = value;
    e.setting = true;
    return e;
  }

  // The data of each entry of a pack, as PACK wrote it (compressed).
  std::vector<VolumeEntry> Entries(const std::string& name) { return ParseVolume(Path(name)); }

  // QV.INI in the test folder, named by the environment variable QUORVANE.
  void ConfigureIni() {
    qvtest::WriteFile(Path("QV.INI"), "[QUORVANE]\n");
    setenv("QUORVANE", ProgramPath("QV.INI").c_str(), 1);
  }

  std::string Read(const std::string& name) { return qvtest::ReadFile(Path(name)); }
  bool Exists(const std::string& name) { return std::filesystem::exists(Path(name)); }

  // Last-write time of a file of the test folder as a file time.
  int64_t WriteTimeOf(const std::string& name) {
    auto sys = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(Path(name)));
    int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
    return (seconds + 11644473600LL) * 10000000LL;
  }

  std::deque<bool> answers_;  // Yes/No questions, in order; No when empty

 private:
  std::filesystem::path oldCwd_;
  std::optional<std::string> savedHome_;
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace qv
