// The writing half of the container: creating a file with its header, the
// title, the buffered byte stream of the current writer and the trailer.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "database/database_file.h"
#include "database/invalid_rff.h"
#include "database/item_encoding.h"

namespace qv {

namespace {

// Files made here are plain (flags 0x03) with header value 0.
constexpr uint8_t kNewHeaderFlags = 0x03;

// w: the written size including the bytes that failed.
[[noreturn]] void RaiseWriteError(int32_t code, int64_t w) {
  throw EInvalidRFF("I/O error " + std::to_string(code) + " at byte " + std::to_string(w), w, QV_HERE);
}

DatabaseWriter& Writer() {
  if (!CurrentWriter.file) throw std::logic_error("no database writer is open");
  return CurrentWriter;
}

// Writes count bytes to the file and adds them to the flushed count.
void WriteOut(const uint8_t* data, uint32_t count) {
  DatabaseWriter& w = Writer();
  int64_t end = w.flushed + count;
  while (count > 0) {
    uint16_t chunk = static_cast<uint16_t>(std::min<uint32_t>(count, kDatabaseFileChunk));
    uint16_t written = 0;
    if (!FsWrite(w.file->file, data, chunk, written)) RaiseWriteError(FsLastError, end);
    w.flushed += written;
    data += chunk;
    count -= chunk;
  }
}

void Flush() {
  DatabaseWriter& w = Writer();
  if (w.fill == 0) return;
  WriteOut(w.file->buffer, static_cast<uint32_t>(w.fill));
  w.fill = 0;
}

void DropWriter() {
  DatabaseWriter& w = CurrentWriter;
  if (w.file && w.file->file != kFsInvalidHandle) FsClose(w.file->file);
  w.file.reset();
  w.fill = 0;
  w.flushed = 0;
}

}  // namespace

bool CreateDatabase(const std::string& name) {
  DropWriter();
  if (name.empty()) {
    openResult = kOpenNoName;
    return false;
  }
  auto handle = std::make_unique<DatabaseFile>();
  handle->name = name;
  if (!FsOpen(handle->file, "", name, FsMode::Write)) {
    openResult = FsLastError;
    return false;
  }
  uint8_t* at = handle->buffer;
  at = std::copy_n(kDatabaseHeaderWord, kDatabaseHeaderWordSize, at);
  at = std::copy_n(kDatabaseHeaderEnd, sizeof kDatabaseHeaderEnd, at);
  *at++ = kNewHeaderFlags;
  at = std::fill_n(at, 4, uint8_t{0});  // the header value
  const auto headerSize = static_cast<int32_t>(at - handle->buffer);
  CurrentWriter.file = std::move(handle);
  CurrentWriter.fill = headerSize;
  CurrentWriter.flushed = 0;
  openResult = kOpenOk;
  return true;
}

void WriteTitle(const std::string& text) {
  DatabaseWriter& w = Writer();
  // A byte below 0x20 would end the title early when the header is read
  // back and make the file unreadable, so the title ends before it.
  std::string title = text.substr(0, kDatabaseTitleLimit);
  auto control = std::find_if(title.begin(), title.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; });
  title.erase(control, title.end());
  int32_t room = static_cast<int32_t>(1 + title.size());
  if (w.flushed != 0 || w.fill + room > kDatabaseBufferSize) return;
  uint8_t* const after = w.file->buffer + kDatabaseHeaderWordSize;  // the title goes after the word
  std::memmove(after + room, after, static_cast<size_t>(w.fill) - kDatabaseHeaderWordSize);
  after[0] = ' ';
  std::memcpy(after + 1, title.data(), title.size());
  w.fill += room;
}

void CloseWriter() {
  if (!CurrentWriter.file) return;
  try {
    PutEnd();
    PutKeyType("END", 0, 0, 0);
    Flush();
  } catch (...) {
    DropWriter();
    throw;
  }
  DatabaseWriter& w = CurrentWriter;
  FsHandle handle = w.file->file;
  w.file->file = kFsInvalidHandle;
  int64_t size = w.flushed;
  DropWriter();
  // A close that fails may have lost data: not reported as success.
  if (!FsClose(handle)) RaiseWriteError(FsLastError, size);
}

void PutByte(uint8_t value) {
  DatabaseWriter& w = Writer();
  if (w.fill >= kDatabaseBufferSize) Flush();  // a flush that failed before
  w.file->buffer[w.fill++] = value;
  if (w.fill == kDatabaseBufferSize) Flush();
}

void PutBytes(const void* data, uint32_t count) {
  DatabaseWriter& w = Writer();
  if (w.fill == 0 || count > kDatabaseFileChunk) {
    Flush();
    WriteOut(static_cast<const uint8_t*>(data), count);
    return;
  }
  // The buffer and the caller's bytes in one write, in that order.
  const auto fill = static_cast<uint16_t>(w.fill);
  uint32_t written = 0;
  if (!FsWriteTwo(w.file->file, w.file->buffer, fill, data, static_cast<uint16_t>(count), written)) {
    RaiseWriteError(FsLastError, w.flushed + fill + (written < fill ? 0 : count));
  }
  w.flushed += written;
  w.fill = 0;
}

int64_t WrittenSize() {
  DatabaseWriter& w = Writer();
  return w.flushed + w.fill;
}

}  // namespace qv
