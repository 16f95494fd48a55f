// A byte stream over an open file (or over another stream) with one
// 16 KiB buffer for reading and writing. The PKZIP reader reads archives
// through it: the headers and data of many small members come from one
// fill, and a seek to the next header finds it in the buffer; reads larger
// than the buffer go straight to the file.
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
#include <optional>
#include <string>

#include "files/fs.h"

namespace qv {

class BufferedStream {
 public:
  static constexpr uint16_t kBufferSize = 16384;
  static constexpr int32_t kReadFailed = 32767;     // readIndex of a stream whose reading failed
  static constexpr int32_t kStale = -1;             // readIndex of a buffer that no longer matches
  static constexpr int32_t kSeekBeforeStart = 100;  // status of a seek to a negative offset
  static constexpr uint32_t kMaxWritePiece = 65280;
  // readIndex runs to one past the buffer's end.
  static_assert(kBufferSize + 1 < kReadFailed, "the failure mark must be no index into the buffer");

  BufferedStream();
  virtual ~BufferedStream();
  BufferedStream(const BufferedStream&) = delete;
  BufferedStream& operator=(const BufferedStream&) = delete;

  // Passes pending bytes on and closes the file (or the inner stream).
  virtual bool Close();
  // Error box with the caption "Quorvane".
  virtual void ShowMessage(const std::string& text);
  // ShowMessage of the error text of `status` for `name`.
  virtual void ReportError();
  // inner's size; else endPosition when set; else the file's size; -1 without a file.
  virtual int64_t StreamSize();
  // The stream ends at offset: a position beyond it moves back, buffered bytes past it go.
  virtual void SetEnd(int64_t offset);
  // Up to count bytes from inner or the file, past the buffer. True when status is 0.
  virtual bool ReadRaw(void* buffer, uint16_t count, uint16_t& got);
  // count bytes to inner or the file in pieces of at most 65280 bytes.
  virtual bool WriteRaw(const void* buffer, uint32_t count);
  virtual bool Eof();
  // The next byte; 0 when none can be read.
  virtual uint8_t ReadByte();
  // Up to count bytes; returns how many were delivered.
  virtual uint16_t Read(void* buffer, uint16_t count);
  virtual void UnreadByte();
  virtual void WriteByte(uint8_t value);
  // name = PathJoin(directory, name); the file is opened in the file layer's mode.
  virtual bool Open(const std::string& directory, const std::string& fileName, FsMode openMode);
  virtual bool OpenRead(const std::string& directory, const std::string& fileName);
  virtual bool OpenWrite(const std::string& directory, const std::string& fileName);
  // Moves the read position; true when a byte is available there.
  virtual bool Seek(int64_t offset);
  // Passes pending bytes on and moves the position for writing.
  virtual bool SeekWrite(int64_t offset);

  // Little-endian numbers and a fixed-width text (cut after its last byte above 32).
  uint16_t ReadUInt16();
  uint32_t ReadUInt32();
  std::string ReadFixedString(uint16_t length);

  std::unique_ptr<uint8_t[]> buffer;
  int32_t pendingWrite = 0;
  int32_t readIndex = kStale;
  uint16_t bufferSize = kBufferSize;
  uint16_t bufferFill = 0;
  int64_t position = 0;
  int64_t endPosition = 0;
  BufferedStream* inner = nullptr;
  int32_t status = 0;
  FsHandle file = kFsInvalidHandle;
  std::optional<FsMode> mode;  // none while closed
  std::string name;

 private:
  // Where the file is, so that a seek to there needs no positioning; -1 when not known.
  int64_t filePosition = -1;

  bool Fill();
  bool HasBufferedBytes() const { return readIndex >= 1 && readIndex <= bufferFill; }
  bool BufferValid() const { return readIndex >= 1 && readIndex != kReadFailed; }
  bool PositionFile(int64_t offset);
  void ForgetBuffer();
  // Passes the bytes waiting in the buffer on; false when writing them failed.
  bool WritePending();
};

}  // namespace qv
