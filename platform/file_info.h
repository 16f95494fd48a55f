// Attributes and times of files, in Windows terms.
//   directory 0x10; read-only 0x01 when the owner has no write permission;
//   hidden 0x02 for names beginning with "." (not "." or ".."); system 0x04
//   for what is neither a regular file nor a directory; archive 0x20 for
//   regular files.
// File times are 100 ns units since 1601 (UTC). Creation time is the birth
// time where the file system has one, else the last-write time.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Windows attribute bits.
inline constexpr int32_t kAttrReadOnly = 0x01;
inline constexpr int32_t kAttrHidden = 0x02;
inline constexpr int32_t kAttrSystem = 0x04;
inline constexpr int32_t kAttrVolumeLabel = 0x08;
inline constexpr int32_t kAttrDirectory = 0x10;
inline constexpr int32_t kAttrArchive = 0x20;

struct PlatformFileInfo {
  int32_t attributes = 0;
  int64_t creationTime = 0;
  int64_t lastAccessTime = 0;
  int64_t lastWriteTime = 0;
  uint64_t size = 0;
  bool isLink = false;  // reached through a symbolic link
};

int64_t PlatformFileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
void PlatformUnixFromFileTime(int64_t fileTime, int64_t& seconds, int64_t& nanoseconds);

// Of a program path; 0 or a Windows code. Symbolic links are followed.
int32_t PlatformGetFileInfo(const std::string& path, PlatformFileInfo& info);
// Of a host path and the name the attributes are judged by.
int32_t PlatformHostFileInfo(const std::string& hostPath, const std::string& name, PlatformFileInfo& info);
// The same for an entry of a folder open as folderFd: no path walk, and one
// host call unless the entry is a symbolic link (for listing big folders).
int32_t PlatformHostFileInfoAt(int folderFd, const std::string& entry, const std::string& name, PlatformFileInfo& info);
int32_t PlatformGetAttributes(const std::string& path, int32_t& attributes);
// Only read-only can be set here: set, every write permission goes; clear,
// the owner gets write permission back. Other bits are ignored.
int32_t PlatformSetAttributes(const std::string& path, uint32_t attributes);
// The permission bits (mode & 07777) that attributes give a file of mode.
unsigned PlatformModeForAttributes(unsigned mode, uint32_t attributes);

}  // namespace qv
