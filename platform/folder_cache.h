// The folder cache: what this process knows of the folders it looks names up
// in and makes files in, so that names are found whatever the case of a-z,
// as on Windows, and filling a folder with n files costs O(n). It holds:
//  - per folder, an index of its names folded to upper case (the first in
//    find order wins), built at the first miss there, kept up to date by the
//    layer's own creates, renames and deletes, and trusted only while the
//    folder's inode and change time are the ones it was stamped with: a
//    change made behind the layer's back shows as a new stamp and costs a
//    rebuild;
//  - one held folder, the folder of a run of own changes, open as a
//    descriptor from the second change in a row there until another folder
//    takes its place that way, its index is rebuilt or the cache is reset.
//    Checking it and making files in it walk no path: PlatformOpenFile
//    creates new files through HeldFolderHandle.
// Only the platform layer uses it: path resolution and finding look names up;
// the calls that make, rename or delete files, folders and links tell it of
// their changes. It lives as long as the process (tests reset it).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

struct stat;

namespace qv {

struct FolderName {
  std::string first;   // the name that comes first in find order
  uint32_t count = 0;  // names that fold to the same
};

struct FolderIndex {
  int64_t ctimeSec = 0;
  int64_t ctimeNsec = 0;
  uint64_t inode = 0;
  std::unordered_map<std::string, FolderName> names;  // by upper-cased name
};

struct FolderCacheState {
  std::unordered_map<std::string, FolderIndex> folders;  // letter-case indexes, by host folder path
  int64_t rebuilds = 0;                                  // indexes built, for tests
  // Own changes come in runs in one folder: from the second in a row on,
  // that folder is held open, so that checking and stamping it and making
  // files in it walk no path.
  std::string lastChanged;  // the folder of the last own change
  std::string heldFolder;   // the folder held open, "" none
  int heldHandle = -1;
};

extern FolderCacheState folderCache;

// The entry of folder whose name equals name ignoring a-z case: the exact
// name when it exists, else the indexed one; "" when there is none.
std::string NameCaseLookup(const std::string& folder, const std::string& name);
// The same for a name the caller has just found missing as given; seen, when
// given, is what stat said of the folder a moment ago.
std::string NameCaseLookupOther(const std::string& folder, const std::string& name, const struct stat* seen = nullptr);

// True when folder's index is current and holds no name equal to name in
// any case: the name is missing without a look at it. False says nothing.
// A folder held open is checked through its handle, and a file found missing
// there is made through it too (HeldFolderHandle), so the check and the
// create see the same folder even if its path is pointed elsewhere meanwhile
// (a parent renamed): the files go on into the folder that was checked.
bool NameCaseKnownMissing(const std::string& folder, const std::string& name);
// The handle folder is held open by, or -1.
int HeldFolderHandle(const std::string& folder);

// Own changes to a folder, so its index need not be rebuilt.
void NameCaseAdded(const std::string& folder, const std::string& name);
void NameCaseRemoved(const std::string& folder, const std::string& name);

void FolderCacheReset();

}  // namespace qv
