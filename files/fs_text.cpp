// The program's text files: LF written, LF or CR LF read, no sharing lock.
// Failures after the open raise EInOutError with the run-time's code.
#include "files/fs.h"

#include "platform/error_codes.h"
#include "platform/exception.h"
#include "platform/host_files.h"

namespace qv {

namespace {

// Size of one read, and the amount of pending output at which TextWrite passes it to the host.
constexpr size_t kTextChunk = 65536;

constexpr int32_t kNotOpenForInput = 104;
constexpr int32_t kNotOpenForOutput = 105;

[[noreturn]] void Raise(int32_t code) { throw EInOutError(code, QV_HERE); }

void CheckReading(const TextFile& file) {
  if (file.handle == kFsInvalidHandle) Raise(kIoFileNotOpen);
  if (file.writing) Raise(kNotOpenForInput);
}

void CheckWriting(const TextFile& file) {
  if (file.handle == kFsInvalidHandle) Raise(kIoFileNotOpen);
  if (!file.writing) Raise(kNotOpenForOutput);
}

// More bytes into the read-ahead; false at the end of the file.
bool Fill(TextFile& file) {
  // The end is remembered: after one read that returned nothing, the host is not asked again until
  // the file is reopened.
  if (file.atEnd) return false;
  // Drops the lines already handed out and keeps the unfinished one, which moves to the front.
  // Offsets into the buffer taken before this call are no longer valid.
  file.buffer.erase(0, file.bufferPos);
  file.bufferPos = 0;
  size_t had = file.buffer.size();
  file.buffer.resize(had + kTextChunk);
  size_t got = 0;
  int32_t code = PlatformReadFile(file.handle, file.buffer.data() + had, kTextChunk, got);
  // Cut to the bytes that arrived before any raise, so the filler from the resize above is never
  // read as text.
  file.buffer.resize(had + got);
  if (code != 0) Raise(code);
  if (got == 0) file.atEnd = true;
  return got != 0;
}

void WritePending(TextFile& file) {
  if (file.buffer.empty()) return;
  size_t done = 0;
  int32_t code = PlatformWriteFile(file.handle, file.buffer.data(), file.buffer.size(), done);
  size_t wanted = file.buffer.size();
  // Emptied before the raise, so a later flush or close does not write the same bytes a second
  // time.
  file.buffer.clear();
  if (code != 0) Raise(code);
  if (done < wanted) Raise(kIoDiskWrite);
}

}  // namespace

bool FsOpenText(TextFile& file, const std::string& name, FsMode mode) {
  if (TextIsOpen(file)) {
    PlatformCloseFile(file.handle);
    file.handle = kFsInvalidHandle;
  }
  OpenRequest request;
  switch (mode) {
    case FsMode::Read: request = {true, false, OpenCreate::MustExist, OpenShare::None}; break;
    case FsMode::Write:
    case FsMode::Rewrite:
    case FsMode::WriteNew:
    case FsMode::RewriteNew: request = {false, true, OpenCreate::CreateOrTruncate, OpenShare::None}; break;
    case FsMode::Update:
    case FsMode::Append: request = {false, true, OpenCreate::MustExist, OpenShare::None}; break;
    default: return false;
  }
  file = TextFile{};
  file.name = name;
  file.writing = request.write;
  if (name.empty()) {
    FsLastError = 1;
    return false;
  }
  int64_t handle = -1;
  int32_t code = PlatformOpenFile(name, request, handle);
  // Append asks for an existing file first and creates one only on this second attempt. Update has
  // no second attempt, so a missing file stays an error there.
  if (code == kErrorFileNotFound) {
    if (mode == FsMode::Write) {
      code = 1;
    } else if (mode == FsMode::Append) {
      request.create = OpenCreate::OpenOrCreate;
      code = PlatformOpenFile(name, request, handle);
    }
  }
  if (code == 0 && (mode == FsMode::Update || mode == FsMode::Append)) {
    int64_t end = 0;
    code = PlatformSeekFile(handle, 0, SeekFrom::End, end);
    // The handle is not yet in file, so nobody else could close it; the seek's code is the one
    // reported.
    if (code != 0) PlatformCloseFile(handle);
  }
  FsLastError = code;
  if (code != 0) return false;
  file.handle = handle;
  return true;
}

// Searches the read-ahead for a line feed and lets Fill add more until one turns up or the file
// ends. "AB\r\nCD" gives "AB", then "CD", then false.
bool TextReadLine(TextFile& file, std::string& line) {
  CheckReading(file);
  line.clear();
  while (true) {
    size_t newline = file.buffer.find('\n', file.bufferPos);
    if (newline != std::string::npos) {
      line.assign(file.buffer, file.bufferPos, newline - file.bufferPos);
      file.bufferPos = newline + 1;
      break;
    }
    if (!Fill(file)) {
      if (file.bufferPos >= file.buffer.size()) return false;
      line.assign(file.buffer, file.bufferPos, std::string::npos);  // last line without its end
      file.bufferPos = file.buffer.size();
      break;
    }
  }
  // Takes off one CR at most, from an unterminated last line too: "A\r\r\n" reads as "A\r".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool TextEof(TextFile& file) {
  CheckReading(file);
  // Unread bytes answer without touching the disk; otherwise this has to read ahead, so it can
  // raise as a read does.
  if (file.bufferPos < file.buffer.size()) return false;
  return !Fill(file);
}

void TextWrite(TextFile& file, const std::string& text) {
  CheckWriting(file);
  file.buffer += text;
  // Smaller amounts stay in memory, so a disk error may show up only at a later write, TextFlush
  // or TextClose.
  if (file.buffer.size() >= kTextChunk) WritePending(file);
}

void TextWriteLine(TextFile& file, const std::string& text) { TextWrite(file, text + "\n"); }

void TextFlush(TextFile& file) {
  CheckWriting(file);
  WritePending(file);
}

// Unlike ByteClose, closing a file that is not open does nothing. The pending output is written
// here and not through WritePending, which would raise before the handle is closed.
void TextClose(TextFile& file) {
  if (file.handle == kFsInvalidHandle) return;
  int32_t code = 0;
  if (file.writing && !file.buffer.empty()) {
    size_t done = 0;
    code = PlatformWriteFile(file.handle, file.buffer.data(), file.buffer.size(), done);
    if (code == 0 && done < file.buffer.size()) code = kIoDiskWrite;
  }
  int32_t closed = PlatformCloseFile(file.handle);
  // The write error comes first, being the earlier one. A failed close counts only for output and
  // is ignored after reading.
  if (code == 0 && file.writing) code = closed;
  file.handle = kFsInvalidHandle;
  file.buffer.clear();
  file.bufferPos = 0;
  file.atEnd = false;
  // Raised last, when the file is already marked closed, so a handler may call TextClose again or
  // reopen it.
  if (code != 0) Raise(code);
}

bool TextIsOpen(const TextFile& file) { return file.handle != kFsInvalidHandle; }

}  // namespace qv
