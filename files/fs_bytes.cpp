// The program's byte files. The sharing rule holds only while the file is
// being opened; the operations return the run-time's I/O result code.
#include "files/fs.h"

#include "platform/error_codes.h"
#include "platform/host_files.h"

namespace qv {

bool FsOpenBinary(ByteFile& file, const std::string& name, FsMode mode) {
  OpenRequest request;
  switch (mode) {
    case FsMode::Read: request = {true, false, OpenCreate::MustExist, OpenShare::Shared}; break;
    case FsMode::Write:
    case FsMode::WriteNew: request = {true, true, OpenCreate::CreateOrTruncate, OpenShare::Exclusive}; break;
    case FsMode::Update: request = {true, true, OpenCreate::MustExist, OpenShare::Shared}; break;
    case FsMode::Rewrite:
    case FsMode::RewriteNew: request = {true, true, OpenCreate::CreateOrTruncate, OpenShare::Exclusive}; break;
    default: return false;
  }
  // Reusing an open ByteFile closes its old handle first, and the result of that close is dropped.
  // The reset comes before the name check, so after a failed open the file is closed but already
  // bears the new name.
  if (ByteIsOpen(file)) PlatformCloseFile(file.handle);
  file = ByteFile{};
  file.name = name;
  if (name.empty()) {
    FsLastError = 1;
    return false;
  }
  // Set after the switch, because each case assigns the whole request and would overwrite it.
  request.holdShare = false;
  int64_t handle = -1;
  int32_t code = PlatformOpenFile(name, request, handle);
  // Only Write turns "not found" into the program's own code 1; the other modes pass on the host's
  // code.
  if (code == kErrorFileNotFound && mode == FsMode::Write) code = 1;
  FsLastError = code;
  if (code != 0) return false;
  file.handle = handle;
  return true;
}

int32_t ByteRead(ByteFile& file, void* buffer, uint32_t count, uint32_t& read) {
  read = 0;
  if (!ByteIsOpen(file)) return kIoFileNotOpen;
  size_t done = 0;
  // Reading less than asked, as at the end of the file, is no error here: a caller has to compare
  // read with count.
  int32_t code = PlatformReadFile(file.handle, buffer, count, done);
  read = static_cast<uint32_t>(done);
  return code;
}

int32_t ByteWrite(ByteFile& file, const void* buffer, uint32_t count, uint32_t& written) {
  written = 0;
  if (!ByteIsOpen(file)) return kIoFileNotOpen;
  size_t done = 0;
  int32_t code = PlatformWriteFile(file.handle, buffer, count, done);
  written = static_cast<uint32_t>(done);
  // A short write without a host error still counts as a failure: 60 of 100 bytes written gives
  // kIoDiskWrite, with written at 60. A host error keeps its own code.
  if (code == 0 && done < count) code = kIoDiskWrite;
  return code;
}

int32_t ByteSeek(ByteFile& file, int64_t position) {
  if (!ByteIsOpen(file)) return kIoFileNotOpen;
  int64_t reached = 0;
  return PlatformSeekFile(file.handle, position, SeekFrom::Start, reached);
}

int64_t ByteSize(ByteFile& file) {
  if (!ByteIsOpen(file)) return -1;
  int64_t size = -1;
  return PlatformFileSize(file.handle, size) == 0 ? size : -1;
}

int32_t ByteClose(ByteFile& file) {
  if (!ByteIsOpen(file)) return kIoFileNotOpen;
  int32_t code = PlatformCloseFile(file.handle);
  // Cleared even when the close failed, so a second ByteClose returns kIoFileNotOpen instead of
  // passing a stale handle to the host.
  file.handle = kFsInvalidHandle;
  return code;
}

bool ByteIsOpen(const ByteFile& file) { return file.handle != kFsInvalidHandle; }

}  // namespace qv
