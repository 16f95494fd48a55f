/*
 * Describes host files in Windows terms and changes the read-only bit through chmod. Calls that
 * take a program path resolve it first, then ask statx, and FillInfo turns the answer into
 * attributes, times and size. The attribute calls skip that second look when resolving has already
 * seen the mode and no link stands there. Setting attributes also touches hostFilesState, so that
 * a remembered new file is not taken to have its old mode.
 */
#include "platform/file_info.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/calendar.h"
#include "platform/drives.h"
#include "platform/error_codes.h"
#include "platform/host_calls.h"
#include "platform/host_files.h"

namespace qv {

namespace {

// Only the owner's write bit counts for read-only. A regular file ".x" of mode 0444 gives 0x20 +
// 0x01 + 0x02 = 0x23.
int32_t AttributesOf(unsigned mode, const std::string& name) {
  int32_t attributes = 0;
  if (S_ISDIR(mode)) {
    attributes |= kAttrDirectory;
  } else if (S_ISREG(mode)) {
    attributes |= kAttrArchive;
  } else {
    attributes |= kAttrSystem;
  }
  if ((mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= kAttrHidden;
  return attributes;
}

int64_t FromStatx(const struct statx_timestamp& t) { return PlatformFileTimeFromUnix(t.tv_sec, t.tv_nsec); }

}  // namespace

// Whole units only: the last two digits of the nanoseconds are dropped, so 250 ns adds 2 units.
int64_t PlatformFileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  return seconds * kFileTimePerSecond + nanoseconds / 100 + kFileTimeUnixEpoch;
}

void PlatformUnixFromFileTime(int64_t fileTime, int64_t& seconds, int64_t& nanoseconds) {
  int64_t units = fileTime - kFileTimeUnixEpoch;
  seconds = units / kFileTimePerSecond;
  int64_t rest = units % kFileTimePerSecond;
  // Division rounds toward zero, so a time before 1970 can leave a negative rest. One unit before
  // the epoch gives 0 seconds and rest -1, which becomes second -1 and 999,999,900 ns.
  if (rest < 0) {
    rest += kFileTimePerSecond;
    seconds--;
  }
  nanoseconds = rest * 100;
}

namespace {

void FillInfo(const struct statx& st, bool isLink, const std::string& name, PlatformFileInfo& info) {
  info.attributes = AttributesOf(st.stx_mode, name);
  info.lastWriteTime = FromStatx(st.stx_mtime);
  info.lastAccessTime = FromStatx(st.stx_atime);
  // statx succeeds even where there is no birth time, so its mask must be tested before stx_btime
  // is read.
  info.creationTime = (st.stx_mask & STATX_BTIME) ? FromStatx(st.stx_btime) : info.lastWriteTime;
  info.size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
  info.isLink = isLink;
}

}  // namespace

int32_t PlatformHostFileInfoAt(int folderFd, const std::string& entry, const std::string& name,
                               PlatformFileInfo& info) {
  // Cleared first, so a failed call leaves defaults and not the values of an earlier file.
  info = PlatformFileInfo{};
  struct statx st;
  unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
  // The entry itself first: one call unless it is a link.
  if (::statx(folderFd, entry.c_str(), AT_SYMLINK_NOFOLLOW, mask, &st) != 0) return PlatformErrorCode(errno);
  // Taken before st may be replaced by the target, whose mode no longer shows the link.
  const bool isLink = S_ISLNK(st.stx_mode);
  if (isLink) {
    struct statx target;
    // A link to nothing is still an entry: described by the link itself.
    if (::statx(folderFd, entry.c_str(), 0, mask, &target) == 0) st = target;
  }
  FillInfo(st, isLink, name, info);
  return 0;
}

int32_t PlatformHostFileInfo(const std::string& hostPath, const std::string& name, PlatformFileInfo& info) {
  return PlatformHostFileInfoAt(AT_FDCWD, hostPath, name, info);
}

namespace {

// Of a resolved path: a file not found below a missing folder is a path not found.
int32_t ResolvedFileInfo(const HostPath& host, PlatformFileInfo& info) {
  const int32_t code = PlatformHostFileInfo(host.path, host.name, info);
  return code == kErrorFileNotFound && host.parentMissing ? kErrorPathNotFound : code;
}

}  // namespace

int32_t PlatformGetFileInfo(const std::string& path, PlatformFileInfo& info) {
  HostPath host;
  const int32_t code = PlatformResolvePath(path, host);
  return code != 0 ? code : ResolvedFileInfo(host, info);
}

int32_t PlatformGetAttributes(const std::string& path, int32_t& attributes) {
  HostPath host;
  int32_t code = PlatformResolvePath(path, host);
  if (code != 0) {
    // A failed call always hands back -1 along with the code, here and below.
    attributes = -1;
    return code;
  }
  // Resolving saw the mode already, unless a link stands there.
  if (host.modeKnown && !S_ISLNK(host.mode)) {
    attributes = AttributesOf(host.mode, host.name);
    return 0;
  }
  PlatformFileInfo info;
  code = ResolvedFileInfo(host, info);
  attributes = code == 0 ? info.attributes : -1;
  return code;
}

unsigned PlatformModeForAttributes(unsigned mode, uint32_t attributes) {
  // Drops the file type bits. Setting read-only turns 0664 into 0444; clearing it then gives 0644,
  // as the group's write bit is not remembered.
  mode &= 07777;
  return (attributes & kAttrReadOnly) ? (mode & ~0222u) : (mode | S_IWUSR);
}

int32_t PlatformSetAttributes(const std::string& path, uint32_t attributes) {
  HostPath host;
  int32_t code = PlatformResolvePath(path, host);
  if (code != 0) return code;
  struct stat st {};
  st.st_mode = host.mode;
  // Resolving saw the mode already, unless a link stands there.
  if (!host.modeKnown || S_ISLNK(host.mode)) {
    // stat follows the link, as chmod does below, so the mode compared is that of the file
    // changed.
    if (::stat(host.path.c_str(), &st) != 0) return PlatformErrorCode(errno, host.parentMissing);
  }
  unsigned mode = st.st_mode & 07777;
  unsigned wanted = PlatformModeForAttributes(mode, attributes);
  // With nothing to change there is no chmod, which the host would refuse to anyone but the owner
  // or a privileged process.
  if (wanted == mode) return 0;
  // It may be the file just made and still open: its mode is not known now.
  hostFilesState.createdHandle = -1;
  if (HostChmod(host.path.c_str(), wanted) != 0) return PlatformErrorCode(errno);
  return 0;
}

}  // namespace qv
