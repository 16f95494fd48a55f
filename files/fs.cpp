// Handles: opening by the mode table, reading, writing, positions, sizes,
// times. The sharing rule is held for as long as the handle is open.
#include "files/fs.h"

#include "platform/error_codes.h"
#include "platform/host_files.h"
#include "platform/host_links.h"

namespace qv {

// Holds the outcome of the latest call that reported through Done, and of directory scans. A
// success resets it to 0, so a caller must read the cause of a failure before making another call,
// even FsClose.
int32_t FsLastError = 0;

namespace {

// Read is the only mode that shares the file; the others hold it exclusively until it is closed.
// Append only opens or creates here, and FsOpen moves to the end.
bool ModeRequest(FsMode mode, OpenRequest& request) {
  switch (mode) {
    case FsMode::Read: request = {true, false, OpenCreate::MustExist, OpenShare::Shared}; return true;
    case FsMode::Write: request = {false, true, OpenCreate::CreateOrTruncate, OpenShare::Exclusive}; return true;
    case FsMode::Update: request = {true, true, OpenCreate::MustExist, OpenShare::Exclusive}; return true;
    case FsMode::Rewrite: request = {true, true, OpenCreate::CreateOrTruncate, OpenShare::Exclusive}; return true;
    case FsMode::WriteNew: request = {false, true, OpenCreate::MustNotExist, OpenShare::Exclusive}; return true;
    case FsMode::RewriteNew: request = {true, true, OpenCreate::MustNotExist, OpenShare::Exclusive}; return true;
    case FsMode::Append: request = {true, true, OpenCreate::OpenOrCreate, OpenShare::Exclusive}; return true;
    default: return false;
  }
}

bool Done(int32_t code) {
  FsLastError = code;
  return code == 0;
}

}  // namespace

// A name that starts with a slash or contains a colon stands on its own and directory is ignored:
// "D:\X" with "C:B.TXT" gives "C:B.TXT". Otherwise one separator is added if needed, so "D:\X"
// with "A.TXT" gives "D:\X\A.TXT".
std::string FsJoin(const std::string& directory, const std::string& name) {
  if (directory.empty() || (!name.empty() && (name[0] == '\\' || name[0] == '/')) ||
      name.find(':') != std::string::npos) {
    return name;
  }
  char last = directory.back();
  if (last == '\\' || last == '/') return directory + name;
  return directory + "\\" + name;
}

// The handle is set to kFsInvalidHandle first and holds a real one only when the call returns
// true.
bool FsOpen(FsHandle& handle, const std::string& directory, const std::string& name, FsMode mode) {
  handle = kFsInvalidHandle;
  OpenRequest request;
  if (!ModeRequest(mode, request)) return false;
  int64_t opened = -1;
  int32_t code = PlatformOpenFile(FsJoin(directory, name), request, opened);
  // Only Write reports a missing file as code 1; Rewrite and Append pass the platform's code on
  // unchanged.
  if (code == kErrorFileNotFound && mode == FsMode::Write) code = 1;
  if (code != 0) return Done(code);
  handle = opened;
  if (mode == FsMode::Append && !FsSeekEnd(handle)) {
    // Closed through the platform directly, because FsClose would overwrite the seek's error in
    // FsLastError.
    PlatformCloseFile(handle);
    handle = kFsInvalidHandle;
    return false;
  }
  return Done(0);
}

bool FsClose(FsHandle handle) { return Done(PlatformCloseFile(handle)); }

// Reading fewer bytes than asked is still a success, so callers must look at read to notice the
// end of the file. After a failure read is 0.
bool FsRead(FsHandle handle, void* buffer, uint16_t count, uint16_t& read) {
  size_t done = 0;
  int32_t code = PlatformReadFile(handle, buffer, count, done);
  read = code == 0 ? static_cast<uint16_t>(done) : 0;
  return Done(code);
}

bool FsWrite(FsHandle handle, const void* buffer, uint16_t count, uint16_t& written) {
  size_t done = 0;
  int32_t code = PlatformWriteFile(handle, buffer, count, done);
  written = static_cast<uint16_t>(done);
  // A short write without an error code becomes kIoDiskWrite: if 500 of 512 bytes are written, the
  // call returns false with written at 500.
  if (code == 0 && done < count) code = kIoDiskWrite;
  return Done(code);
}

bool FsWriteTwo(FsHandle handle, const void* first, uint16_t firstCount, const void* second, uint16_t secondCount,
                uint32_t& written) {
  size_t done = 0;
  int32_t code = PlatformWriteFileTwo(handle, first, firstCount, second, secondCount, done);
  // Two full blocks make up to 131070 bytes, too many for the 16-bit count FsWrite uses.
  written = static_cast<uint32_t>(done);
  if (code == 0 && done < static_cast<size_t>(firstCount) + secondCount) code = kIoDiskWrite;
  return Done(code);
}

bool FsSeek(FsHandle handle, int64_t position) {
  int64_t reached = 0;
  return Done(PlatformSeekFile(handle, position, SeekFrom::Start, reached));
}

bool FsSeekEnd(FsHandle handle) {
  int64_t reached = 0;
  return Done(PlatformSeekFile(handle, 0, SeekFrom::End, reached));
}

bool FsTruncate(FsHandle handle) { return Done(PlatformTruncateFile(handle)); }

// Returns -1 on failure, since 0 is the valid size of an empty file.
int64_t FsSize(FsHandle handle) {
  int64_t size = -1;
  return Done(PlatformFileSize(handle, size)) ? size : -1;
}

bool FsGetTimes(FsHandle handle, int64_t& creationTime, int64_t& lastAccessTime, int64_t& lastWriteTime) {
  return Done(PlatformGetFileTimes(handle, creationTime, lastAccessTime, lastWriteTime));
}

bool FsSetHandleAttributes(FsHandle handle, uint16_t attributes) {
  return Done(PlatformSetFileAttributes(handle, attributes));
}

bool FsSetPermissions(FsHandle handle, uint32_t mode) { return Done(PlatformSetFilePermissions(handle, mode)); }

// Unlike the calls that end in Done, success leaves FsLastError untouched, so an earlier error
// survives this call; judge it by the return value.
bool FsSetWriteTime(FsHandle handle, int64_t fileTime) {
  int32_t code = PlatformSetFileWriteTime(handle, fileTime);
  if (code != 0) FsLastError = code;
  return code == 0;
}

}  // namespace qv
