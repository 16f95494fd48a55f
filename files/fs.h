// The file layer: every disk access of the program goes through here.
// The Fs* operations and the opens return success as a boolean (or their
// value) and leave the error code in FsLastError: 0 on success
// (FsSetWriteTime alone leaves it as it was), a Windows error code, or one of
// the program's own (1: name too long, missing or not creatable; 101: short
// write; -1: empty name given to FsExists). The drive, free-space and time
// helpers leave it alone. On an open file the Byte* operations return their
// code instead (ByteSize its size or -1, ByteIsOpen a boolean) and leave
// FsLastError alone; the Text* ones raise EInOutError.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_info.h"

namespace qv {

// Open modes, one numbering for FsOpen, FsOpenBinary and FsOpenText:
//   mode            FsOpen (handle)                     FsOpenBinary         FsOpenText
//   Read (0)        read, shared read, must exist       read, shared read    read
//   Write (1)       write, exclusive, create/truncate   create/truncate      create/truncate
//   Update (2)      read+write, exclusive, must exist   read+write existing  append (must exist)
//   Rewrite (3)     read+write, excl., create/truncate  create/truncate      create/truncate
//   WriteNew (5)    write, exclusive, must not exist    as Write             create/truncate
//   RewriteNew (6)  read+write, excl., must not exist   as Rewrite           create/truncate
//   Append (7)      read+write, excl., open or create,  -                    append, creating
//                   positioned at the end
enum class FsMode : uint8_t { Read = 0, Write = 1, Update = 2, Rewrite = 3, WriteNew = 5, RewriteNew = 6, Append = 7 };

// The program-wide last file-error code.
extern int32_t FsLastError;

// The host's handle; kFsInvalidHandle means "not open".
using FsHandle = int64_t;
inline constexpr FsHandle kFsInvalidHandle = -1;

// C:\DATA + A.TXT => C:\DATA\A.TXT;  C:\DATA\ + D:\B.TXT => D:\B.TXT;  "" + A.TXT => A.TXT
// A directory ending in "/" counts as ended, and the result is not cut:
// this is the join for names handed to the host (PathJoin cuts at 255).
std::string FsJoin(const std::string& directory, const std::string& name);

bool FsOpen(FsHandle& handle, const std::string& directory, const std::string& name, FsMode mode);
bool FsClose(FsHandle handle);
// A short read is no failure; on failure read is 0.
bool FsRead(FsHandle handle, void* buffer, uint16_t count, uint16_t& read);
// False with FsLastError 101 when fewer bytes were written than asked.
bool FsWrite(FsHandle handle, const void* buffer, uint16_t count, uint16_t& written);
// first and then second, in one host call where it can; written counts both.
bool FsWriteTwo(FsHandle handle, const void* first, uint16_t firstCount, const void* second, uint16_t secondCount,
                uint32_t& written);
bool FsSeek(FsHandle handle, int64_t position);
bool FsSeekEnd(FsHandle handle);
bool FsTruncate(FsHandle handle);
int64_t FsSize(FsHandle handle);  // -1 on failure
bool FsSetWriteTime(FsHandle handle, int64_t fileTime);
// As FsSetAttributes, through the open handle.
bool FsSetHandleAttributes(FsHandle handle, uint16_t attributes);
bool FsGetTimes(FsHandle handle, int64_t& creationTime, int64_t& lastAccessTime, int64_t& lastWriteTime);
// A Unix file's permission bits (0777, less the umask) for the open file.
bool FsSetPermissions(FsHandle handle, uint32_t mode);

bool FsErase(const std::string& directory, const std::string& name);
bool FsRename(const std::string& directory, const std::string& name, const std::string& newDirectory,
              const std::string& newName);
// name takes the place of newName in one step, replacing a file there.
bool FsReplace(const std::string& name, const std::string& newName);
// The file's data, or the entries of the folder holding name, on the disk.
bool FsSync(const std::string& name);
bool FsSyncFolderOf(const std::string& name);
// newName becomes a second name of the file name (a hard link).
bool FsLink(const std::string& name, const std::string& newName);
int32_t FsGetAttributes(const std::string& directory, const std::string& name);  // -1 (all bits) on failure
bool FsSetAttributes(const std::string& directory, const std::string& name, uint16_t attributes);

bool FsMakeDir(const std::string& path);
bool FsMakePath(const std::string& path);
bool FsChangeDir(const std::string& path);
// drive: a letter, or ' ' for the process's current directory. Ends in "\".
std::string FsCurrentDir(char drive);
bool FsExists(const std::string& name);
// Makes name a symbolic link to target (kept as given), replacing a file or
// link of that name.
bool FsMakeLink(const std::string& name, const std::string& target);
// The first name on path below folder, path's own included, that is a
// symbolic link; empty when none is.
std::string FsLinkBelow(const std::string& folder, const std::string& path);

// 0 unknown or none, 1 removable, 2 fixed, 4 network, 5 CD-ROM. The path is
// what is asked about when the letter is '\' (letterless), see the platform.
uint8_t FsDriveKind(char letter, const std::string& path = "");
bool FsFreeSpace(char letter, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector, uint32_t& freeClusters,
                 uint32_t& totalClusters, const std::string& path = "");

// High 16 bits MS-DOS date, low 16 bits MS-DOS time => file time, no zone
// conversion; an invalid date or time gives 0.
int64_t FsDosTime(uint32_t dosDateTime);

// The program's text files: read or written line by line (LF written, LF or
// CR LF read). I/O failures after a successful open raise EInOutError.
struct TextFile {
  FsHandle handle = kFsInvalidHandle;
  std::string name;
  bool writing = false;
  std::string buffer;  // read-ahead or pending output
  size_t bufferPos = 0;
  bool atEnd = false;
};

bool FsOpenText(TextFile& file, const std::string& name, FsMode mode);
// Next line without its line end; false at the end of the file.
bool TextReadLine(TextFile& file, std::string& line);
bool TextEof(TextFile& file);
void TextWrite(TextFile& file, const std::string& text);
void TextWriteLine(TextFile& file, const std::string& text);
void TextFlush(TextFile& file);
void TextClose(TextFile& file);
bool TextIsOpen(const TextFile& file);

// The program's byte files (record size 1). Operations on an open file
// return the I/O result code, 0 on success, and set no FsLastError; only
// the open does.
struct ByteFile {
  FsHandle handle = kFsInvalidHandle;
  std::string name;
};

bool FsOpenBinary(ByteFile& file, const std::string& name, FsMode mode);
int32_t ByteRead(ByteFile& file, void* buffer, uint32_t count, uint32_t& read);
int32_t ByteWrite(ByteFile& file, const void* buffer, uint32_t count, uint32_t& written);
int32_t ByteSeek(ByteFile& file, int64_t position);
int64_t ByteSize(ByteFile& file);  // -1 on failure
int32_t ByteClose(ByteFile& file);
bool ByteIsOpen(const ByteFile& file);

}  // namespace qv
