// Operations on names: erase, rename, attributes, folders, the current
// directory, the existence test and symbolic links.
#include "files/fs.h"

#include "platform/ascii_text.h"
#include "platform/drives.h"
#include "platform/error_codes.h"
#include "platform/file_info.h"
#include "platform/find.h"
#include "platform/host_files.h"
#include "platform/host_links.h"

namespace qv {

namespace {

// Stores the code in FsLastError and turns it into the boolean result, so a success also clears an
// earlier error.
bool Done(int32_t code) {
  FsLastError = code;
  return code == 0;
}

}  // namespace

bool FsErase(const std::string& directory, const std::string& name) {
  return Done(PlatformDeleteFile(FsJoin(directory, name)));
}

bool FsRename(const std::string& directory, const std::string& name, const std::string& newDirectory,
              const std::string& newName) {
  return Done(PlatformRenameFile(FsJoin(directory, name), FsJoin(newDirectory, newName)));
}

bool FsReplace(const std::string& name, const std::string& newName) {
  return Done(PlatformReplaceByRename(name, newName));
}

bool FsSync(const std::string& name) { return Done(PlatformSyncFile(name)); }

bool FsSyncFolderOf(const std::string& name) { return Done(PlatformSyncFolderOf(name)); }

bool FsLink(const std::string& name, const std::string& newName) { return Done(PlatformLinkFile(name, newName)); }

int32_t FsGetAttributes(const std::string& directory, const std::string& name) {
  int32_t attributes = -1;
  FsLastError = PlatformGetAttributes(FsJoin(directory, name), attributes);
  return FsLastError == 0 ? attributes : -1;
}

bool FsSetAttributes(const std::string& directory, const std::string& name, uint16_t attributes) {
  return Done(PlatformSetAttributes(FsJoin(directory, name), attributes));
}

bool FsMakeDir(const std::string& path) {
  // Refused with the program's code 1 before the host is asked.
  if (path.size() >= kShortStringMax) return Done(1);
  return Done(PlatformCreateDirectory(path));
}

// Tries the whole path first and backs up one folder at a time only when the host reports a
// missing parent. With only C:\A there, C:\A\B\C fails, C:\A\B is made, and then C:\A\B\C.
bool FsMakePath(const std::string& given) {
  std::string path = Backslashed(given);
  if (!path.empty() && path.back() == '\\') path.pop_back();
  // Nothing is left to make for an empty path, a lone "\" or a bare drive such as "C:", so these
  // succeed.
  if (path.empty() || path.back() == ':') return Done(0);
  int32_t attributes = FsGetAttributes("", path);
  // A folder already there is a success. In the other cases the code FsGetAttributes left is
  // replaced by that of FsMakeDir below.
  if (attributes != -1 && (attributes & kAttrDirectory) && !(attributes & kAttrVolumeLabel)) return Done(0);

  // Back up to the deepest folder that can be made, then forward again.
  size_t end = path.size();
  // Once a folder has been made, a missing path ends the loop instead of backing up again;
  // otherwise it could go back and forth for ever.
  bool created = false;
  while (true) {
    if (FsMakeDir(path.substr(0, end))) {
      created = true;
      if (end == path.size()) break;
      end = path.find('\\', end + 1);
      if (end == std::string::npos) end = path.size();
    } else if (FsLastError == kErrorPathNotFound && !created) {
      size_t previous = end == 0 ? std::string::npos : path.rfind('\\', end - 1);
      // Stops when there is no parent left to try, or only the root "\" at position 0.
      if (previous == std::string::npos || previous == 0) break;
      end = previous;
    } else {
      break;
    }
  }
  // Each way out of the loop comes straight after an FsMakeDir, so FsLastError holds the code of
  // the last attempt.
  return FsLastError == 0;
}

bool FsChangeDir(const std::string& given) {
  if (given.size() >= kShortStringMax) return Done(1);
  std::string path = given;
  // The length test keeps the "\" of a root: "C:\" stays whole, since "C:" alone would mean the
  // drive's current directory, while "C:\A\" becomes "C:\A".
  if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return Done(PlatformChangeDir(path));
}

std::string FsCurrentDir(char drive) {
  std::string dir;
  FsLastError = PlatformCurrentDir(drive, dir);
  return FsLastError == 0 ? dir : "";
}

bool FsExists(const std::string& name) {
  size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return Done(-1);
  // Blanks at both ends are ignored: "  A.TXT " has first 2 and last 6, which gives the 5
  // characters "A.TXT".
  std::string trimmed = name.substr(first, name.find_last_not_of(' ') - first + 1);
  PlatformFind find;
  PlatformFindData data;
  int32_t code = PlatformFindFirst(trimmed, find, data);
  PlatformFindClose(find);
  // Both codes mean that nothing has this name, so callers need to test for only one.
  if (code == kErrorNoMoreFiles) code = kErrorFileNotFound;
  return Done(code);
}

bool FsMakeLink(const std::string& name, const std::string& target) { return Done(PlatformCreateLink(name, target)); }

std::string FsLinkBelow(const std::string& folder, const std::string& path) {
  std::string link;
  // The code goes to FsLastError only, so check it before taking an empty result to mean that
  // there is no link.
  FsLastError = PlatformFindLinkBelow(folder, path, link);
  return link;
}

}  // namespace qv
