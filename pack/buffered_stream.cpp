#include "pack/buffered_stream.h"

#include <algorithm>
#include <cstring>

#include "config/error_text.h"
#include "config/path_utils.h"
#include "platform/message_box.h"

namespace qv {

namespace {

constexpr const char* kCaption = "Quorvane";

}  // namespace

BufferedStream::BufferedStream() : buffer(new uint8_t[kBufferSize]) {}

BufferedStream::~BufferedStream() {
  if (mode) Close();
}

bool BufferedStream::Close() {
  if (!mode) {
    status = 0;
    return true;
  }
  mode.reset();
  int32_t code = 0;
  if (!WritePending()) code = status;
  if (inner != nullptr) {
    if (!inner->Close() && code == 0) code = inner->status;
  } else if (file != kFsInvalidHandle) {
    if (!FsClose(file) && code == 0) code = FsLastError;
    file = kFsInvalidHandle;
  }
  filePosition = -1;
  ForgetBuffer();
  status = code;
  return code == 0;
}

void BufferedStream::ShowMessage(const std::string& text) { PlatformMessageBox(kCaption, text, BoxButtons::Ok); }

void BufferedStream::ReportError() { ShowMessage(ErrorText(status, name)); }

int64_t BufferedStream::StreamSize() {
  if (inner != nullptr) return inner->StreamSize();
  if (endPosition != 0) return endPosition;
  if (file == kFsInvalidHandle) return -1;
  int64_t size = FsSize(file);
  if (size < 0) {
    status = FsLastError;
    return -1;
  }
  return size;
}

void BufferedStream::SetEnd(int64_t offset) {
  if (offset < 0) offset = 0;
  endPosition = offset;
  if (BufferValid()) {
    int64_t start = position - (readIndex - 1);
    if (start + bufferFill > offset) bufferFill = static_cast<uint16_t>(std::max<int64_t>(0, offset - start));
  }
  if (position > offset) {
    ForgetBuffer();
    if (PositionFile(offset)) position = offset;
  }
}

bool BufferedStream::ReadRaw(void* target, uint16_t count, uint16_t& got) {
  got = 0;
  if (endPosition != 0 && mode != FsMode::Append) {
    // A set end limits what the file gives; the file is at `position` plus what is buffered.
    int64_t filePos = position + (HasBufferedBytes() ? bufferFill - readIndex + 1 : 0);
    count = static_cast<uint16_t>(std::clamp<int64_t>(endPosition - filePos, 0, count));
    if (count == 0) {
      status = 0;
      return true;
    }
  }
  if (inner != nullptr) {
    got = inner->Read(target, count);
    status = inner->status;
  } else if (file != kFsInvalidHandle) {
    status = FsRead(file, target, count, got) ? 0 : FsLastError;
    filePosition = status == 0 && filePosition >= 0 ? filePosition + got : -1;
  } else {
    status = 6;  // invalid handle
  }
  return status == 0;
}

bool BufferedStream::WriteRaw(const void* source, uint32_t count) {
  const int32_t before = status;
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  int32_t code = 0;
  filePosition = -1;
  while (count > 0 && code == 0) {
    uint32_t piece = std::min(count, kMaxWritePiece);
    if (inner != nullptr) {
      if (!inner->WriteRaw(bytes, piece)) code = inner->status;
    } else if (file != kFsInvalidHandle) {
      // The file layer takes 16-bit counts.
      uint32_t done = 0;
      while (done < piece && code == 0) {
        uint16_t part = static_cast<uint16_t>(std::min<uint32_t>(piece - done, 0xFFFF));
        uint16_t written = 0;
        if (!FsWrite(file, bytes + done, part, written)) code = FsLastError;
        done += written;
      }
    } else {
      code = 6;
    }
    bytes += piece;
    count -= piece;
  }
  status = code;
  if (code != 0 && before == 0) ReportError();
  return code == 0;
}

bool BufferedStream::Eof() {
  if (HasBufferedBytes()) return false;
  if (readIndex == kReadFailed) return true;
  if (endPosition != 0 && position >= endPosition) return true;
  return !Fill();
}

bool BufferedStream::Fill() {
  uint16_t got = 0;
  if (!ReadRaw(buffer.get(), bufferSize, got)) {
    if (readIndex != kReadFailed) ReportError();
    readIndex = kReadFailed;
    bufferFill = 0;
    return false;
  }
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
  while (delivered < count) {
    uint16_t rest = static_cast<uint16_t>(count - delivered);
    uint16_t n = 0;
    if (rest > bufferSize) {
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

void BufferedStream::UnreadByte() {
  if (readIndex > 1 && readIndex != kReadFailed && readIndex <= bufferFill + 1) {
    --readIndex;
    --position;
  }
}

void BufferedStream::WriteByte(uint8_t value) {
  if (pendingWrite == 0 && HasBufferedBytes()) {
    // Unread bytes put the file ahead of the stream: write where the stream is.
    if (!PositionFile(position)) return;
  }
  if (pendingWrite == 0) ForgetBuffer();
  buffer[pendingWrite++] = value;
  ++position;
  if (pendingWrite == bufferSize) {
    pendingWrite = 0;
    WriteRaw(buffer.get(), bufferSize);
  }
}

bool BufferedStream::Open(const std::string& directory, const std::string& fileName, FsMode openMode) {
  if (mode) Close();
  pendingWrite = 0;
  ForgetBuffer();
  position = 0;
  endPosition = 0;
  inner = nullptr;
  file = kFsInvalidHandle;
  filePosition = -1;
  mode.reset();
  name = PathJoin(directory, fileName);
  if (!FsOpen(file, directory, fileName, openMode)) {
    status = FsLastError;
    file = kFsInvalidHandle;
    return false;
  }
  status = 0;
  mode = openMode;
  if (openMode == FsMode::Read) filePosition = 0;
  if (openMode == FsMode::Append) {
    int64_t size = FsSize(file);
    endPosition = std::max<int64_t>(size, 0);
    position = endPosition;
  }
  return true;
}

bool BufferedStream::OpenRead(const std::string& directory, const std::string& fileName) {
  return Open(directory, fileName, FsMode::Read);
}

bool BufferedStream::OpenWrite(const std::string& directory, const std::string& fileName) {
  return Open(directory, fileName, FsMode::Write);
}

bool BufferedStream::Seek(int64_t offset) {
  if (BufferValid() && pendingWrite == 0) {
    int64_t start = position - (readIndex - 1);
    if (offset >= start && offset < start + bufferFill) {
      readIndex = static_cast<int32_t>(offset - start) + 1;
      position = offset;
      return true;
    }
  }
  if (offset < 0) {
    status = kSeekBeforeStart;
    return false;
  }
  if (!WritePending()) return false;
  // Reads leave the file just past the buffered bytes, often where the next header is.
  const bool fileThere = inner == nullptr && offset == filePosition;
  if (!fileThere && !PositionFile(offset)) {
    if (readIndex != kReadFailed) ReportError();
    ForgetBuffer();
    readIndex = kReadFailed;
    return false;
  }
  position = offset;
  return Fill();
}

bool BufferedStream::SeekWrite(int64_t offset) {
  if (offset < 0) {
    status = kSeekBeforeStart;
    return false;
  }
  if (!WritePending()) return false;
  ForgetBuffer();
  if (!PositionFile(offset)) {
    ReportError();
    return false;
  }
  position = offset;
  return true;
}

uint16_t BufferedStream::ReadUInt16() {
  uint16_t low = ReadByte();
  uint16_t high = ReadByte();
  return static_cast<uint16_t>(low | (high << 8));
}

uint32_t BufferedStream::ReadUInt32() {
  uint32_t low = ReadUInt16();
  uint32_t high = ReadUInt16();
  return low | (high << 16);
}

std::string BufferedStream::ReadFixedString(uint16_t length) {
  std::string text(length, '\0');
  uint16_t got = length == 0 ? 0 : Read(text.data(), length);
  text.resize(got);
  size_t end = text.size();
  while (end > 0 && static_cast<uint8_t>(text[end - 1]) <= 32) --end;
  text.resize(end);
  return text;
}

bool BufferedStream::PositionFile(int64_t offset) {
  if (inner != nullptr) {
    // The inner stream's own buffer serves our reads; only its position matters.
    inner->Seek(offset);
    status = inner->status;
    return status == 0;
  }
  if (file == kFsInvalidHandle) {
    status = 6;
    return false;
  }
  status = FsSeek(file, offset) ? 0 : FsLastError;
  filePosition = status == 0 ? offset : -1;
  return status == 0;
}

bool BufferedStream::WritePending() {
  if (pendingWrite == 0) return true;
  const uint32_t count = static_cast<uint32_t>(pendingWrite);
  pendingWrite = 0;
  return WriteRaw(buffer.get(), count);
}

void BufferedStream::ForgetBuffer() {
  bufferFill = 0;
  readIndex = kStale;
}

}  // namespace qv
