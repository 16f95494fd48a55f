#include "platform/library.h"

#include <dlfcn.h>

#include "platform/drives.h"

namespace qv {

LibraryHandle PlatformLoadLibrary(const std::string& path) {
  HostPath host;
  if (path.empty() || PlatformResolvePath(path, host) != 0) return nullptr;
  // An absolute path: dlopen then loads that file and searches nowhere else.
  if (host.path.empty() || host.path[0] != '/') return nullptr;
  return dlopen(host.path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* PlatformFindEntry(LibraryHandle library, const std::string& name) {
  if (!library) return nullptr;
  return dlsym(library, name.c_str());
}

bool PlatformFreeLibrary(LibraryHandle library) { return library && dlclose(library) == 0; }

}  // namespace qv
