/*
 * Sets permission bits on open files, makes symbolic links and searches a path for them, working
 * on resolved host paths. It shares hostFilesState with the file module: the umask, the new-file
 * mode cache and the folder last found free of links. The search fills that folder in and skips
 * names it covers, so making a link clears it first.
 */
#include "platform/host_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/drives.h"
#include "platform/error_codes.h"
#include "platform/folder_cache.h"
#include "platform/host_calls.h"
#include "platform/host_files.h"

namespace qv {

namespace {

// Whether path's first length bytes name folder or one above it.
bool IsFolderOrAbove(const std::string& path, size_t length, const std::string& folder) {
  // The byte after the match must end a name: for "/a/b" (length 4), folder "/a/b/x" passes and
  // "/a/bc" does not.
  return folder.size() >= length && folder.compare(0, length, path, 0, length) == 0 &&
         (folder.size() == length || folder[length] == '/');
}

}  // namespace

int32_t PlatformSetFilePermissions(int64_t handle, uint32_t mode) {
  if (handle < 0) return kErrorInvalidHandle;
  HostFilesState& files = hostFilesState;
  if (!files.umaskKnown) {
    // The call tells the old mask only by setting a new one, so the old one is put back at once.
    files.umask = umask(0);
    umask(static_cast<mode_t>(files.umask));
    files.umaskKnown = true;
  }
  // Mode 04775 with umask 022 gives 0755.
  const uint32_t wanted = mode & 0777 & ~files.umask;
  uint32_t current = 0;
  const int32_t code = PlatformFileMode(handle, current);
  if (code != 0) return code;
  // A new file mostly is made with the mode wanted.
  if (current == wanted) return 0;
  if (handle == files.createdHandle) files.createdHandle = -1;  // its mode is no longer the first one
  return HostFchmod(static_cast<int>(handle), wanted) == 0 ? 0 : PlatformErrorCode(errno);
}

int32_t PlatformCreateLink(const std::string& path, const std::string& target) {
  ForgetLinkFreeFolder();
  HostPath host;
  int32_t code = PlatformResolvePath(path, host);
  if (code != 0) return code;
  if (host.name.empty()) return kErrorAccessDenied;
  struct stat st;
  // symlink fails on a name that exists, so the old entry goes first. lstat looks at a link
  // itself, so a link to a folder is replaced, not refused.
  if (::lstat(host.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kErrorAccessDenied;
    if (HostUnlink(host.path.c_str()) != 0) return PlatformErrorCode(errno, host.parentMissing);
  }
  if (::symlink(target.c_str(), host.path.c_str()) != 0) return PlatformErrorCode(errno, host.parentMissing);
  NameCaseAdded(host.parent, host.name);
  return 0;
}

int32_t PlatformFindLinkBelow(const std::string& folder, const std::string& path, std::string& link) {
  link.clear();
  HostPath base;
  HostPath host;
  int32_t code = PlatformResolvePath(folder, base);
  if (code == 0) code = PlatformResolvePath(path, host);
  if (code != 0) return code;
  std::string prefix = base.path;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  if (host.path.compare(0, prefix.size(), prefix) != 0) return 0;
  HostFilesState& files = hostFilesState;
  const std::string* known = files.linkFreeBase == base.path ? &files.linkFreeFolder : nullptr;
  // Below "/a/", the path "/a/b/c" is looked at as "/a/b" (end 4), then whole (end 6).
  for (size_t end = prefix.size() + 1; end <= host.path.size(); ++end) {
    if (end != host.path.size() && host.path[end] != '/') continue;
    if (known != nullptr && IsFolderOrAbove(host.path, end, *known)) continue;
    const bool last = end == host.path.size();
    struct stat st;
    if (last && (host.missing || host.modeKnown)) {
      // The resolve has looked at the last name already.
      if (host.missing) break;
      st.st_mode = host.mode;
    } else if (::lstat(host.path.substr(0, end).c_str(), &st) != 0) {
      if (last) break;
      return 0;  // what follows does not exist yet
    }
    if (S_ISLNK(st.st_mode)) {
      link = PlatformProgramPath(host.path.substr(0, end));
      return 0;
    }
  }
  // No folder between the base and the last name is a link here. A parent shorter than the prefix
  // is the base itself, which leaves nothing to remember.
  if (host.parent.size() >= prefix.size()) {
    files.linkFreeBase = base.path;
    files.linkFreeFolder = host.parent;
  }
  return 0;
}

}  // namespace qv
