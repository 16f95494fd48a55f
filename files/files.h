// File-system support: every disk access, the program's own wildcards, file
// lists and the listing formats.
//
//   fs.h              the file layer over the platform: opens, reads, writes,
//                     attributes, folders, text and byte files; FsLastError
//   wildcards.h       MatchName, rename masks (AppendMask,
//                     TargetName), WildcardPos and IsWildSpec
//   file_spec.h       the FileSpec search request and SplitFileSpec
//   file_list.h       FileEntry lists with shared DirectoryNodes: directory
//                     scans, recursive trees, list files, the merge sort
//   listing_format.h  dates and times in the regional order, FormatEntryLine
//   typed_name.h      "/" read as "\" in names a person types
//
// Contract: failures are booleans with the cause in FsLastError, or the
// result codes of an open byte file; nothing here writes messages except the file-list notices
// on standard output ("No files matching ...", "End of list"). A list is
// owned by its consumer, which frees it entry by entry (RemoveFirstEntry).
#pragma once

#include "files/file_list.h"
#include "files/file_spec.h"
#include "files/fs.h"
#include "files/listing_format.h"
#include "files/typed_name.h"
#include "files/wildcards.h"
