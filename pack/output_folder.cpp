/*
 * Finds the doubled backslash in an output spec and puts the stored folder in its place.
 */
#include "pack/output_folder.h"

namespace qv {

size_t FolderMarkerAt(const std::string& outputSpec) { return outputSpec.find("\\\\"); }

std::string ExpandFolderMarker(const std::string& outputSpec, size_t marker, const std::string& path) {
  return PathJoin(outputSpec.substr(0, marker), PathDirOf(path)) + outputSpec.substr(marker + 2);
}

}  // namespace qv
