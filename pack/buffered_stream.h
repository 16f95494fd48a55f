// A read-only byte stream over an open file with one 16 KiB buffer. The
// PKZIP reader reads archives through it: the headers and data of many small
// members come from one fill, and a seek to the next header finds it in the
// buffer; reads larger than the buffer go straight to the file.
//
// Offsets are 64-bit: archives and their members may pass 4 GiB.
//
// Failures: every operation leaves its code in `status` (0, a Windows error
// code, kSeekBeforeStart; the PKZIP reader also leaves its own codes there,
// some of the same value). A read or positioning failure is shown once, in an
// error box naming the file, and marks the stream (readIndex 32767): later
// reads give nothing until a seek succeeds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/fs.h"

namespace qv {

class BufferedStream {
 public:
  static constexpr uint16_t kBufferSize = 16384;
  static constexpr int32_t kReadFailed = 32767;     // readIndex of a stream whose reading failed
  static constexpr int32_t kStale = -1;             // readIndex of a buffer that no longer matches
  static constexpr int32_t kSeekBeforeStart = 100;  // status of a seek to a negative offset
  // readIndex runs to one past the buffer's end.
  static_assert(kBufferSize + 1 < kReadFailed, "the failure mark must be no index into the buffer");

  BufferedStream();
  ~BufferedStream();
  BufferedStream(const BufferedStream&) = delete;
  BufferedStream& operator=(const BufferedStream&) = delete;

  // name = PathJoin(directory, fileName); the file is opened for reading.
  bool OpenRead(const std::string& directory, const std::string& fileName);
  bool Close();
  // Error box with the caption "Quorvane".
  void ShowMessage(const std::string& text);
  // The file's size; -1 without a file.
  int64_t StreamSize();
  // The next byte; 0 when none can be read.
  uint8_t ReadByte();
  // Up to count bytes; returns how many were delivered.
  uint16_t Read(void* buffer, uint16_t count);
  // Moves the read position; true when a byte is available there.
  bool Seek(int64_t offset);

  // Little-endian numbers.
  uint16_t ReadUInt16();
  uint32_t ReadUInt32();

  std::unique_ptr<uint8_t[]> buffer;
  int32_t readIndex = kStale;
  uint16_t bufferFill = 0;
  int64_t position = 0;
  int32_t status = 0;
  FsHandle file = kFsInvalidHandle;  // kFsInvalidHandle while closed
  std::string name;

 private:
  // Where the file is, so that a seek to there needs no positioning; -1 when not known.
  int64_t filePosition = -1;

  // ShowMessage of the error text of `status` for `name`.
  void ReportError();
  // Up to count bytes from the file, past the buffer. True when status is 0.
  bool ReadRaw(void* buffer, uint16_t count, uint16_t& got);
  bool Fill();
  bool HasBufferedBytes() const { return readIndex >= 1 && readIndex <= bufferFill; }
  bool BufferValid() const { return readIndex >= 1 && readIndex != kReadFailed; }
  bool PositionFile(int64_t offset);
  void ForgetBuffer();
};

}  // namespace qv
