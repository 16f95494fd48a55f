/*
 * Finds the running executable through /proc/self/exe and gives its file name or folder as a
 * program path, or an empty string when the link cannot be read.
 */
#include "platform/program_path.h"

#include <limits.h>
#include <unistd.h>

#include "platform/drives.h"

namespace qv {

std::string PlatformProgramDirOf(const std::string& hostExe) {
  size_t slash = hostExe.find_last_of('/');
  // "/usr/bin/qvzip" gives "/usr/bin"; "/qvzip" gives "/", not an empty name.
  std::string folder = (slash == std::string::npos || slash == 0) ? "/" : hostExe.substr(0, slash);
  std::string dir = PlatformProgramPath(folder);
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

namespace {

std::string HostExe() {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "";
  // readlink adds no terminating zero, so the length bounds the text.
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

std::string PlatformProgramDir() {
  std::string exe = HostExe();
  return exe.empty() ? "" : PlatformProgramDirOf(exe);
}

std::string PlatformProgramFile() {
  std::string exe = HostExe();
  return exe.empty() ? "" : PlatformProgramPath(exe);
}

}  // namespace qv
