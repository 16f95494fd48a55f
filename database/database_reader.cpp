// The reading half of the container: opening and checking the header, the
// buffered byte stream of the current reader, the title.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "database/database_file.h"
#include "database/invalid_rff.h"
#include "database/scramble.h"

namespace qv {

namespace {

constexpr int64_t kHeaderScanEnd = 254;  // the title scan stops at this offset
constexpr int64_t kMinimumFileSize = 16;

// p: the last byte consumed, that is the read position less one.
[[noreturn]] void RaiseReadError(int32_t code, int64_t p) {
  throw EInvalidRFF("I/O error " + std::to_string(code) + " at byte " + std::to_string(p), p, QV_HERE);
}

[[noreturn]] void RaiseEndOfFile(int64_t p) {
  throw EInvalidRFF("Unexpected EOF at byte " + std::to_string(p), p, QV_HERE);
}

DatabaseReader& Reader() {
  if (!CurrentReader.file) throw std::logic_error("no database reader is open");
  return CurrentReader;
}

// Header bytes stay as stored; only content bytes pass through the table.
void UnscrambleAt(const DatabaseFile& file, uint8_t* bytes, int64_t offset, size_t count) {
  if (!file.scrambled) return;
  int64_t skip = std::clamp<int64_t>(file.contentStart - offset, 0, static_cast<int64_t>(count));
  ScrambleBytes(bytes + skip, count - static_cast<size_t>(skip));
}

// Refills the buffer from the read position; the OS file is positioned
// there (base + fill) whenever the buffer has been used up. False at the
// end of the file, with the buffer empty.
bool TryRefill() {
  DatabaseReader& r = Reader();
  r.base += r.index;
  r.index = 0;
  r.fill = 0;
  uint16_t got = 0;
  uint8_t* buffer = r.file->readBuffer.data();
  if (!FsRead(r.file->file, buffer, kDatabaseReadBufferSize, got)) RaiseReadError(FsLastError, r.base - 1);
  r.fill = got;
  UnscrambleAt(*r.file, buffer, r.base, got);
  return got > 0;
}

void Refill() {
  if (!TryRefill()) RaiseEndOfFile(Reader().base - 1);
}

void DropReader() {
  DatabaseReader& r = CurrentReader;
  if (r.file && r.file->file != kFsInvalidHandle) FsClose(r.file->file);
  r.file.reset();
  r.index = 0;
  r.fill = 0;
  r.base = 0;
}

// Checks the header of the freshly opened current reader and leaves the
// read position at the first content byte; 0 or the open result.
int32_t ReadHeader() {
  DatabaseFile& file = *CurrentReader.file;
  int64_t size = FsSize(file.file);
  if (size < 0) return FsLastError;
  if (size < kMinimumFileSize) return kOpenNotDatabase;

  char word[kDatabaseHeaderWordSize];
  for (char& c : word) c = static_cast<char>(GetByte());
  if (!IsDatabaseHeaderWord(std::string_view(word, sizeof word))) return kOpenNotDatabase;

  uint8_t b = GetByte();
  while (b >= 0x20 && ReadPosition() - 1 < kHeaderScanEnd) b = GetByte();
  if (b != kDatabaseHeaderEnd[0]) return kOpenNotDatabase;
  // Both bytes are read whatever the first holds: a file ending there is cut.
  const uint8_t second = GetByte();
  const uint8_t third = GetByte();
  if (second != kDatabaseHeaderEnd[1] || third != kDatabaseHeaderEnd[2]) return kOpenNotDatabase;

  uint8_t flags = GetByte();
  file.headerValue = GetLongWord();
  file.contentStart = ReadPosition();
  if ((flags & 0x01) == 0) {
    file.scrambled = true;
    DatabaseReader& r = CurrentReader;
    UnscrambleAt(file, file.readBuffer.data(), r.base, static_cast<size_t>(r.fill));
  }
  return kOpenOk;
}

}  // namespace

bool OpenDatabase(const std::string& name) {
  DropReader();
  if (name.empty()) {
    openResult = kOpenNoName;
    return false;
  }
  auto handle = std::make_unique<DatabaseFile>();
  handle->name = name;
  handle->readBuffer.resize(kDatabaseReadBufferSize);
  if (!FsOpen(handle->file, "", name, FsMode::Read)) {
    openResult = FsLastError;
    return false;
  }
  CurrentReader.file = std::move(handle);
  int32_t result;
  try {
    result = ReadHeader();
  } catch (...) {
    DropReader();
    openResult = kOpenNotDatabase;
    throw;
  }
  if (result != kOpenOk) DropReader();
  openResult = result;
  return result == kOpenOk;
}

void CloseReader() { DropReader(); }

std::string ReadTitle() {
  int64_t keep = ReadPosition();
  SeekTo(8);
  std::string title;
  uint8_t b = GetByte();
  if (b == ' ') b = GetByte();
  while (b >= 0x20) {
    title.push_back(static_cast<char>(b));
    if (title.size() == static_cast<size_t>(kDatabaseTitleLimit)) break;
    b = GetByte();
  }
  SeekTo(keep);
  return title;
}

uint8_t GetByteRefilling() {
  DatabaseReader& r = Reader();
  if (r.index >= r.fill) Refill();
  return r.file->readBuffer[static_cast<size_t>(r.index++)];
}

uint16_t GetWord() {
  uint16_t low = GetByte();
  return static_cast<uint16_t>(low | (GetByte() << 8));
}

uint32_t GetLongWord() {
  uint32_t low = GetWord();
  return low | (static_cast<uint32_t>(GetWord()) << 16);
}

void GetBytes(void* destination, uint32_t count) {
  DatabaseReader& r = Reader();
  if (count == 0) return;
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint32_t take = std::min<uint32_t>(count, static_cast<uint32_t>(r.fill - r.index));
  std::memcpy(out, r.file->readBuffer.data() + r.index, take);
  r.index += static_cast<int32_t>(take);
  out += take;
  uint32_t remaining = count - take;

  if (remaining >= static_cast<uint32_t>(kDatabaseReadBufferSize)) {
    // Large remainders go straight into the caller's memory; the buffer is
    // empty afterwards and base follows the bytes read.
    r.base += r.index;
    r.index = 0;
    r.fill = 0;
    while (remaining > 0) {
      uint16_t chunk = static_cast<uint16_t>(std::min<uint32_t>(remaining, kDatabaseFileChunk));
      uint16_t got = 0;
      if (!FsRead(r.file->file, out, chunk, got)) RaiseReadError(FsLastError, r.base - 1);
      if (got == 0) RaiseEndOfFile(r.base - 1);
      UnscrambleAt(*r.file, out, r.base, got);
      r.base += got;
      out += got;
      remaining -= got;
    }
    return;
  }
  // A short refill is followed by another, which ends in the end-of-file
  // error rather than leaving part of the caller's bytes unset.
  while (remaining > 0) {
    if (r.index >= r.fill) Refill();
    take = std::min<uint32_t>(remaining, static_cast<uint32_t>(r.fill - r.index));
    std::memcpy(out, r.file->readBuffer.data() + r.index, take);
    r.index += static_cast<int32_t>(take);
    out += take;
    remaining -= take;
  }
}

bool ReadAtEnd() {
  DatabaseReader& r = Reader();
  return r.index >= r.fill && !TryRefill();
}

int64_t ReadPosition() {
  DatabaseReader& r = Reader();
  return r.base + r.index;
}

void SeekTo(int64_t offset) {
  DatabaseReader& r = Reader();
  int64_t within = offset - r.base;
  if (within >= 0 && within < r.fill) {
    r.index = static_cast<int32_t>(within);
    return;
  }
  r.base = offset;
  r.index = 0;
  r.fill = 0;
  if (offset < 0) RaiseReadError(131, offset - 1);  // negative seek
  if (!FsSeek(r.file->file, offset)) RaiseReadError(FsLastError, offset - 1);
  Refill();
}

void StepBack() {
  DatabaseReader& r = Reader();
  if (r.index > 0) {
    --r.index;
  } else {
    SeekTo(r.base - 1);
  }
}

}  // namespace qv
