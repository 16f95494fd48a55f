#include "platform/folder_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii_text.h"
#include "platform/host_calls.h"

namespace qv {

FolderCacheState folderCache;

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool FolderStamp(const std::string& folder, struct stat& st) { return ::stat(folder.c_str(), &st) == 0; }

void LetGoOfHeldFolder() {
  FolderCacheState& s = folderCache;
  if (s.heldHandle >= 0) ::close(s.heldHandle);
  s.heldHandle = -1;
  s.heldFolder.clear();
}

// The stamp of a folder just changed by this program. A folder replaced
// meanwhile keeps its old stamp here; the next look at its path tells.
bool StampAfterOwnChange(const std::string& folder, struct stat& st) {
  FolderCacheState& s = folderCache;
  if (s.heldHandle >= 0 && s.heldFolder == folder) return ::fstat(s.heldHandle, &st) == 0;
  if (s.lastChanged == folder) {
    LetGoOfHeldFolder();
    // Only a folder itself, as IndexOf sees one found as given: no link.
    s.heldHandle = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (s.heldHandle >= 0) {
      s.heldFolder = folder;
      return ::fstat(s.heldHandle, &st) == 0;
    }
  }
  s.lastChanged = folder;
  return FolderStamp(folder, st);
}

bool Current(const FolderIndex& index, const struct stat& st) {
  return index.inode == st.st_ino && index.ctimeSec == st.st_ctim.tv_sec && index.ctimeNsec == st.st_ctim.tv_nsec;
}

void Stamp(FolderIndex& index, const struct stat& st) {
  index.inode = st.st_ino;
  index.ctimeSec = st.st_ctim.tv_sec;
  index.ctimeNsec = st.st_ctim.tv_nsec;
}

void Insert(FolderIndex& index, const std::string& name) {
  FolderName& entry = index.names[UpperAscii(name)];
  // Among names equal but for case, raw byte order is the find order.
  if (entry.count == 0 || name < entry.first) entry.first = name;
  entry.count++;
}

// The folder's index, built again when the folder changed behind our back.
FolderIndex* IndexOf(const std::string& folder, const struct stat* seen) {
  struct stat st;
  if (seen != nullptr) {
    st = *seen;
  } else if (!FolderStamp(folder, st)) {
    return nullptr;
  }
  auto found = folderCache.folders.find(folder);
  if (found != folderCache.folders.end() && Current(found->second, st)) return &found->second;
  // Read again: what was held open may no longer be what the path names.
  if (folderCache.heldFolder == folder) LetGoOfHeldFolder();
  DIR* dir = HostOpenDirStream(folder.c_str());
  if (dir == nullptr) return nullptr;
  FolderIndex index;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") Insert(index, name);
  }
  ::closedir(dir);
  Stamp(index, st);
  folderCache.rebuilds++;
  FolderIndex& slot = folderCache.folders[folder];
  slot = std::move(index);
  return &slot;
}

}  // namespace

std::string NameCaseLookup(const std::string& folder, const std::string& name) {
  struct stat st;
  if (::lstat(Join(folder, name).c_str(), &st) == 0) return name;
  return NameCaseLookupOther(folder, name);
}

std::string NameCaseLookupOther(const std::string& folder, const std::string& name, const struct stat* seen) {
  FolderIndex* index = IndexOf(folder, seen);
  if (index == nullptr) return "";
  auto found = index->names.find(UpperAscii(name));
  return found == index->names.end() ? "" : found->second.first;
}

bool NameCaseKnownMissing(const std::string& folder, const std::string& name) {
  auto found = folderCache.folders.find(folder);
  if (found == folderCache.folders.end()) return false;
  struct stat st;
  const int held = HeldFolderHandle(folder);
  if (held >= 0) {
    if (::fstat(held, &st) != 0 || !Current(found->second, st)) return false;
  } else if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !Current(found->second, st)) {
    // As IndexOf sees a folder found as given: no link stands there.
    return false;
  }
  return found->second.names.find(UpperAscii(name)) == found->second.names.end();
}

int HeldFolderHandle(const std::string& folder) {
  const FolderCacheState& s = folderCache;
  return s.heldHandle >= 0 && s.heldFolder == folder ? s.heldHandle : -1;
}

void NameCaseAdded(const std::string& folder, const std::string& name) {
  auto found = folderCache.folders.find(folder);
  if (found == folderCache.folders.end()) return;
  struct stat st;
  if (!StampAfterOwnChange(folder, st)) {
    folderCache.folders.erase(found);
    return;
  }
  Insert(found->second, name);
  Stamp(found->second, st);
}

void NameCaseRemoved(const std::string& folder, const std::string& name) {
  auto found = folderCache.folders.find(folder);
  if (found == folderCache.folders.end()) return;
  FolderIndex& index = found->second;
  struct stat st;
  auto entry = index.names.find(UpperAscii(name));
  if (!FolderStamp(folder, st) || entry == index.names.end()) {
    folderCache.folders.erase(found);
    return;
  }
  if (entry->second.count == 1) {
    index.names.erase(entry);
  } else if (entry->second.first == name) {
    // Which variant comes first now is unknown: read the folder again.
    folderCache.folders.erase(found);
    return;
  } else {
    entry->second.count--;
  }
  Stamp(index, st);
}

void FolderCacheReset() {
  LetGoOfHeldFolder();
  folderCache = FolderCacheState{};
}

}  // namespace qv
