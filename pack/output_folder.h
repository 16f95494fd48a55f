// Where an extracted file goes, shared by UNPACK and the PKZIP reader: the
// doubled backslash of an output spec that stands for the file's stored
// folder, and the output file's open that makes its missing folder.
#pragma once

#include <string>

#include "config/path_utils.h"
#include "files/fs.h"
#include "platform/error_codes.h"

namespace qv {

// Where the doubled backslash "\\" stands in outputSpec; npos when it does not.
size_t FolderMarkerAt(const std::string& outputSpec);

// outputSpec with the marker at `marker` replaced by the folder of path:
//   ("C:\OUT\\*.*", 6, "DOCS\A.TXT") => "C:\OUT\DOCS\*.*"
std::string ExpandFolderMarker(const std::string& outputSpec, size_t marker, const std::string& path);

// Makes outputName through make (an open or a link), and when its folder is
// missing and folders are made, makes the folder and tries once more: one
// that is there costs nothing. FsLastError holds the last failure's code.
template <typename Make>
bool WithFolderMade(const std::string& outputName, bool makeFolders, Make make) {
  if (make()) return true;
  if (!makeFolders || FsLastError != kErrorPathNotFound) return false;
  const std::string folder = PathDirOf(outputName);
  if (folder.empty()) return false;
  FsMakePath(folder);
  return make();
}

}  // namespace qv
