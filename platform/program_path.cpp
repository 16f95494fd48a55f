#include "platform/program_path.h"

#include <limits.h>
#include <unistd.h>

#include "platform/drives.h"

namespace qv {

std::string PlatformProgramDirOf(const std::string& hostExe) {
  size_t slash = hostExe.find_last_of('/');
  std::string folder = (slash == std::string::npos || slash == 0) ? "/" : hostExe.substr(0, slash);
  std::string dir = PlatformProgramPath(folder);
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

std::string PlatformProgramDir() {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "";
  return PlatformProgramDirOf(std::string(buffer, static_cast<size_t>(length)));
}

}  // namespace qv
