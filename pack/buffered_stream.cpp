/*
 * Reads and seeks are served from the buffer where possible and go through Fill and ReadRaw to the
 * file otherwise. Two offsets are kept apart: position is the caller's next byte, while
 * filePosition is where the file itself stands, usually past the buffered bytes. readIndex is both
 * a 1-based index into the buffer and the stream's state, since its stale and failed marks lie
 * outside the buffer. After a failure, reads return nothing until a Seek or a new OpenRead clears
 * the mark.
 */
#include "pack/buffered_stream.h"

#include <algorithm>
#include <cstring>

#include "config/error_text.h"
#include "config/path_utils.h"
#include "platform/error_codes.h"
#include "platform/message_box.h"

namespace qv {

namespace {

constexpr const char* kCaption = "Quorvane";

}  // namespace

BufferedStream::BufferedStream() : buffer(new uint8_t[kBufferSize]) {}

BufferedStream::~BufferedStream() { Close(); }

bool BufferedStream::Close() {
  if (file == kFsInvalidHandle) {
    status = 0;
    return true;
  }
  const int32_t code = FsClose(file) ? 0 : FsLastError;
  // The handle is dropped even when closing failed, so a second Close, such as the destructor's,
  // does not close it again.
  file = kFsInvalidHandle;
  filePosition = -1;
  ForgetBuffer();
  status = code;
  return code == 0;
}

void BufferedStream::ShowMessage(const std::string& text) { PlatformMessageBox(kCaption, text, BoxButtons::Ok); }

void BufferedStream::ReportError() { ShowMessage(ErrorText(status, name)); }

int64_t BufferedStream::StreamSize() {
  if (file == kFsInvalidHandle) return -1;
  int64_t size = FsSize(file);
  if (size < 0) {
    status = FsLastError;
    return -1;
  }
  return size;
}

bool BufferedStream::ReadRaw(void* target, uint16_t count, uint16_t& got) {
  got = 0;
  if (file != kFsInvalidHandle) {
    status = FsRead(file, target, count, got) ? 0 : FsLastError;
    // An unknown position stays unknown through later reads, which makes the next Seek outside the
    // buffer position the file anew.
    filePosition = status == 0 && filePosition >= 0 ? filePosition + got : -1;
  } else {
    status = kErrorInvalidHandle;
  }
  return status == 0;
}

bool BufferedStream::Fill() {
  uint16_t got = 0;
  if (!ReadRaw(buffer.get(), kBufferSize, got)) {
    // A stream already marked as failed gets no second error box when Seek tries again.
    if (readIndex != kReadFailed) ReportError();
    readIndex = kReadFailed;
    bufferFill = 0;
    return false;
  }
  // At the end of the file got is 0: the result is false, but status is 0 and the stream is not
  // marked as failed.
  bufferFill = got;
  readIndex = 1;
  return got > 0;
}

uint8_t BufferedStream::ReadByte() {
  if (readIndex == kReadFailed) return 0;
  if (!HasBufferedBytes() && !Fill()) return 0;
  uint8_t value = buffer[readIndex - 1];
  ++readIndex;
  ++position;
  return value;
}

uint16_t BufferedStream::Read(void* target, uint16_t count) {
  if (readIndex == kReadFailed) return 0;
  uint8_t* out = static_cast<uint8_t*>(target);
  uint16_t delivered = 0;
  if (HasBufferedBytes()) {
    uint16_t n = static_cast<uint16_t>(std::min<int32_t>(count, bufferFill - readIndex + 1));
    std::memcpy(out, buffer.get() + readIndex - 1, n);
    readIndex += n;
    position += n;
    delivered = n;
  }
  // With 100 bytes buffered and 20000 wanted, the remaining 19900 exceed the buffer and go
  // straight to the target; with 10000 wanted, the remaining 9900 are copied from a fresh fill.
  // Short reads repeat until a read gives nothing.
  while (delivered < count) {
    uint16_t rest = static_cast<uint16_t>(count - delivered);
    uint16_t n = 0;
    if (rest > kBufferSize) {
      // Large reads bypass the buffer, which is then empty.
      bufferFill = 0;
      readIndex = 1;
      if (!ReadRaw(out + delivered, rest, n)) {
        ReportError();
        readIndex = kReadFailed;
        break;
      }
      if (n == 0) break;
    } else {
      if (!Fill()) break;
      n = std::min<uint16_t>(rest, bufferFill);
      std::memcpy(out + delivered, buffer.get(), n);
      readIndex = n + 1;
    }
    delivered = static_cast<uint16_t>(delivered + n);
    position += n;
  }
  return delivered;
}

bool BufferedStream::OpenRead(const std::string& directory, const std::string& fileName) {
  Close();
  ForgetBuffer();
  position = 0;
  name = PathJoin(directory, fileName);
  if (!FsOpen(file, directory, fileName, FsMode::Read)) {
    status = FsLastError;
    file = kFsInvalidHandle;
    return false;
  }
  status = 0;
  filePosition = 0;
  return true;
}

bool BufferedStream::Seek(int64_t offset) {
  if (BufferValid()) {
    // File offset of the buffer's first byte. With position 1000 and readIndex 201 it is 800; if
    // 500 bytes are buffered, offsets 800 to 1299 need no file access.
    int64_t start = position - (readIndex - 1);
    if (offset >= start && offset < start + bufferFill) {
      readIndex = static_cast<int32_t>(offset - start) + 1;
      position = offset;
      return true;
    }
  }
  if (offset < 0) {
    // Position and buffer are left as they were, and no box is shown.
    status = kSeekBeforeStart;
    return false;
  }
  // Reads leave the file just past the buffered bytes, often where the next header is.
  const bool fileThere = offset == filePosition;
  if (!fileThere && !PositionFile(offset)) {
    if (readIndex != kReadFailed) ReportError();
    ForgetBuffer();
    readIndex = kReadFailed;
    return false;
  }
  position = offset;
  return Fill();
}

uint16_t BufferedStream::ReadUInt16() {
  // Separate statements fix the order of the two reads: bytes 34 12 give 0x1234.
  uint16_t low = ReadByte();
  uint16_t high = ReadByte();
  return static_cast<uint16_t>(low | (high << 8));
}

uint32_t BufferedStream::ReadUInt32() {
  uint32_t low = ReadUInt16();
  uint32_t high = ReadUInt16();
  return low | (high << 16);
}

bool BufferedStream::PositionFile(int64_t offset) {
  if (file == kFsInvalidHandle) {
    status = kErrorInvalidHandle;
    return false;
  }
  status = FsSeek(file, offset) ? 0 : FsLastError;
  filePosition = status == 0 ? offset : -1;
  return status == 0;
}

void BufferedStream::ForgetBuffer() {
  bufferFill = 0;
  readIndex = kStale;
}

}  // namespace qv
