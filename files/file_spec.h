// One search request: the spec a user gave, cut into an absolute directory,
// a mask and an optional mask list, with the attribute filter that decides
// which directory entries are selected.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_info.h"

namespace qv {

struct FileEntry;

// The attributes a fresh spec excludes.
inline constexpr int32_t kDefaultExcludedAttributes = kAttrHidden | kAttrSystem | kAttrVolumeLabel | kAttrDirectory;

struct FileSpec {
  int32_t RequiredAttributes = 0;                           // all of these (low six bits) must be set
  int32_t ExcludedAttributes = kDefaultExcludedAttributes;  // none of these
  FileEntry* DirectoryNode = nullptr;                       // holds one count while set
  std::string Directory;                                    // absolute, normally ending in "\"
  std::string Mask;                                         // "*.*" when the spec gave none
  std::string MaskList;                                     // empty, or ";"-separated patterns
};

// Works in place on spec.Mask (the whole spec text on entry). A quoted spec
// is taken literally: no quote stripping and no mask list. Applying it
// again to its own result changes nothing.
//   "  D:\X\*.TXT "           => Directory "D:\X\",   Mask "*.TXT"
//   "\"C:\My Files\*.txt\""   => Directory "C:\My Files\", Mask "*.txt"
//   "*.TXT;*.DOC"             => Mask "*.*", MaskList "*.TXT;*.DOC"
//   "^LIST.TXT"               => Mask "^LIST.TXT" (a list file stays whole)
// A relative Directory is completed from the current directory (of its
// drive, for "D:SUB\"); "\\" and "//" prefixes (UNC) are kept.
void SplitFileSpec(FileSpec& spec, bool quoted);

}  // namespace qv
