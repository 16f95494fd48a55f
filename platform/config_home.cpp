/*
 * Works out the configuration folder from the environment and creates it on demand. The path is
 * computed anew on each call, so a changed variable takes effect at once.
 */
#include "platform/config_home.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/environment.h"
#include "platform/host_calls.h"

namespace qv {

namespace {

// The size test keeps "/" from becoming empty.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string PlatformConfigHome() {
  std::string value;
  if (PlatformGetEnv("QVZIP_HOME", value) && !value.empty()) return WithoutTrailingSlashes(value);
  // A relative value is passed over and HOME decides.
  if (PlatformGetEnv("XDG_CONFIG_HOME", value) && !value.empty() && value[0] == '/') {
    value = WithoutTrailingSlashes(value);
    value.append("/quorvane");
    return value;
  }
  std::string home;
  if (!PlatformGetEnv("HOME", home)) home.clear();
  home = WithoutTrailingSlashes(home);
  if (home == "/") home.clear();  // the root's own slash would double
  home.append("/.config/quorvane");
  return home;
}

bool PlatformMakeConfigHome() {
  std::string home = PlatformConfigHome();
  // Every folder on the way, from the top down.
  for (size_t slash = home.find('/', 1);; slash = home.find('/', slash + 1)) {
    std::string part = home.substr(0, slash);
    struct stat st;
    if (stat(part.c_str(), &st) == 0) {
      // EEXIST is no failure, as another process may create the folder after the stat.
      if (!S_ISDIR(st.st_mode)) return false;
    } else if (HostMkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

}  // namespace qv
