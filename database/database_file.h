// The database file container: the fixed header, the current reader and the
// current writer, and the buffered byte streams under the items.
//
// File layout (numbers little-endian):
//   0       8      "QUORVANE"
//   8       0|1+n  optional title: a space and n <= 64 characters >= 0x20
//   8+t     3      0x0D 0x0A 0x1A
//   11+t    1      flags, written 0x03; bit 0 clear: content scrambled
//   12+t    4      header value, written 0
//   16+t    ...    key items ended by 0x00, then the trailer 03 "END" 00 00
//
// All reads go to the current reader and all writes to the current writer.
// Read and write failures raise EInvalidRFF; opens and creates report
// through openResult and raise nothing, except that a header running off the
// end of the file raises the end-of-file error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/fs.h"

namespace qv {

inline constexpr int32_t kDatabaseBufferSize = 2048;  // the writer's buffer
// Readers take bigger pieces: each host read costs far more than the copy.
inline constexpr int32_t kDatabaseReadBufferSize = 32768;
inline constexpr uint16_t kDatabaseFileChunk = 0xF800;  // largest read or write handed to the file layer at once
inline constexpr int kDatabaseTitleLimit = 64;
inline constexpr char kDatabaseHeaderWord[] = "QUORVANE";  // the file's first 8 bytes
inline constexpr size_t kDatabaseHeaderWordSize = sizeof kDatabaseHeaderWord - 1;
inline constexpr uint8_t kDatabaseHeaderEnd[3] = {0x0D, 0x0A, 0x1A};  // after the word and the title

// Whether a file's first bytes are the header word: the file is a pack file.
inline bool IsDatabaseHeaderWord(std::string_view firstBytes) {
  return firstBytes == std::string_view(kDatabaseHeaderWord, kDatabaseHeaderWordSize);
}

// Results of the last OpenDatabase or CreateDatabase besides a positive OS
// error code.
inline constexpr int32_t kOpenOk = 0;
inline constexpr int32_t kOpenNoName = 1;
inline constexpr int32_t kOpenNotDatabase = -2;
inline constexpr int32_t kOpenNotPackFile = -3;  // set by the pack-file layer

// One open database file.
struct DatabaseFile {
  std::string name;                          // as passed to the open or create
  uint8_t buffer[kDatabaseBufferSize] = {};  // a writer's
  std::vector<uint8_t> readBuffer;           // a reader's, kDatabaseReadBufferSize bytes
  uint32_t headerValue = 0;
  bool scrambled = false;
  int64_t contentStart = 0;  // bytes before it are the header, stored plain
  FsHandle file = kFsInvalidHandle;
};

// The current reader and its live buffer state; its read position is
// base + index.
struct DatabaseReader {
  std::unique_ptr<DatabaseFile> file;
  int32_t index = 0;  // next byte within the buffer
  int32_t fill = 0;   // valid bytes in the buffer
  int64_t base = 0;   // file offset of buffer[0]
};

// The current writer: fill bytes wait in the buffer, flushed are on disk.
struct DatabaseWriter {
  std::unique_ptr<DatabaseFile> file;
  int32_t fill = 0;
  int64_t flushed = 0;
};

extern DatabaseReader CurrentReader;
extern DatabaseWriter CurrentWriter;
// 0 success, 1 no name, a positive OS error code, -2 not a database file,
// -3 not a pack file.
extern int32_t openResult;

// Closes every handle (writers without their trailer) and clears the state.
void ResetDatabaseState();

// Opening and closing. An open or create first closes the current reader or
// writer, a writer without its trailer: there is one of each, and a file
// left unfinished must not look finished.
bool OpenDatabase(const std::string& name);
bool CreateDatabase(const std::string& name);
void WriteTitle(const std::string& text);  // right after CreateDatabase
std::string ReadTitle();                   // the current reader's, <= 64 characters
void CloseReader();
void CloseWriter();  // writes the content's 0x00 and the trailer first

// Byte stream of the current reader.
uint8_t GetByteRefilling();  // GetByte once the buffer is used up
// Items are read a byte at a time: the buffered case costs no call.
inline uint8_t GetByte() {
  DatabaseReader& r = CurrentReader;
  if (r.index < r.fill) return r.file->readBuffer[static_cast<size_t>(r.index++)];
  return GetByteRefilling();
}
uint16_t GetWord();
uint32_t GetLongWord();
void GetBytes(void* destination, uint32_t count);
int64_t ReadPosition();
bool ReadAtEnd();  // no byte follows the read position; raises nothing there
void SeekTo(int64_t offset);
void StepBack();  // only right after GetByte

// Byte stream of the current writer.
void PutByte(uint8_t value);
void PutBytes(const void* data, uint32_t count);
int64_t WrittenSize();

}  // namespace qv
