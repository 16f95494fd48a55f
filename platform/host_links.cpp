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

int32_t PlatformSetFilePermissions(int64_t handle, uint32_t mode) {
  if (handle < 0) return kErrorInvalidHandle;
  const mode_t mask = umask(0);
  umask(mask);
  HostFilesState& files = hostFilesState;
  if (handle == files.createdHandle) files.createdHandle = -1;  // its mode is no longer the first one
  return HostFchmod(static_cast<int>(handle), mode & 0777 & ~mask) == 0 ? 0 : PlatformErrorCode(errno);
}

int32_t PlatformCreateLink(const std::string& path, const std::string& target) {
  HostPath host;
  int32_t code = PlatformResolvePath(path, host);
  if (code != 0) return code;
  if (host.name.empty()) return kErrorAccessDenied;
  struct stat st;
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
  for (size_t end = prefix.size() + 1; end <= host.path.size(); ++end) {
    if (end != host.path.size() && host.path[end] != '/') continue;
    const std::string step = host.path.substr(0, end);
    struct stat st;
    if (::lstat(step.c_str(), &st) != 0) return 0;  // what follows does not exist yet
    if (S_ISLNK(st.st_mode)) {
      link = PlatformProgramPath(step);
      return 0;
    }
  }
  return 0;
}

}  // namespace qv
