// File lists: singly linked lists of FileEntry records built by reading
// directories through the find service, filtered with the program's own
// wildcards, optionally recursive, read from list files, and sorted.
//
// Ownership: a list owns its entries; an entry owns its EntryDetails and its
// sub-list. Directory paths live once per directory in shared DirectoryNode
// records (a FileEntry of kind kEntryKindDirectoryNode holding a count of its
// users), counted once per entry that names them and once while a FileSpec
// holds them.
// Consumers walk a list by handling its first entry and RemoveFirstEntry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_spec.h"

namespace qv {

// Kind of a FileEntry: what Data holds.
inline constexpr uint8_t kEntryKindDetails = 0;        // Data.details
inline constexpr uint8_t kEntryKindSubList = 1;        // Data.subList (or nothing)
inline constexpr uint8_t kEntryKindDirectoryNode = 3;  // Data.count

// Flags of a FileEntry.
inline constexpr uint8_t kFlagSelected = 0x80;
inline constexpr uint8_t kFlagReadOnly = 0x40;
inline constexpr uint8_t kFlagHidden = 0x20;  // hidden, system or volume label
inline constexpr uint8_t kFlagDirectory = 0x10;
inline constexpr uint8_t kFlagKeptForContents = 0x08;  // a folder kept only for entries below it
inline constexpr uint8_t kFlagLinked = 0x02;           // reached through a symbolic link: never entered
inline constexpr uint8_t kFlagRunMark = 0x01;          // used by the sort only

// Options word of the scanning operations.
inline constexpr uint32_t kListSortKeys = 0xFFFF;  // up to four 4-bit key codes, lowest first
inline constexpr uint32_t kListKeepDetails = 0x10000;
// One bit, two meanings, told apart by the operation that reads it: the
// options word's layout is fixed, so the two names share it. A report
// request never reaches ScanDirectory: BuildFileList passes it only
// kListKeepDetails and sort keys, and clears it before ScanTree.
inline constexpr uint32_t kListReport = 0x20000;  // BuildFileList: report specs selecting nothing
inline constexpr uint32_t kListAppend = 0x20000;  // ScanDirectory: add to the list given
inline constexpr uint32_t kListRemoveDuplicates = 0x80000;

// Sort key codes.
inline constexpr uint32_t kKeyDirectory = 1;  // byte by byte
inline constexpr uint32_t kKeyName = 2;       // byte by byte
inline constexpr uint32_t kKeyDirectoryNoCase = 9;
inline constexpr uint32_t kKeyNameNoCase = 10;
inline constexpr uint32_t kKeyFoldersFirst = 11;
// Folders first, then directory path and name ignoring case.
inline constexpr uint32_t kDefaultSortKeys = kKeyFoldersFirst | (kKeyDirectoryNoCase << 4) | (kKeyNameNoCase << 8);

struct FileEntry;

struct EntryDetails {
  FileEntry* SubList = nullptr;  // a recursive scan's folder contents
  void* Tag = nullptr;           // the list owner's word (a reference to its own record)
  int64_t CreationTime = 0;      // file times: 100 ns units since 1601, UTC
  int64_t LastAccessTime = 0;
  int64_t LastWriteTime = 0;
  uint64_t Size = 0;
  uint32_t Attributes = 0;  // bits 16-23 cleared
  std::string ShortName;    // at most 12 characters
};

// Allocated with room for exactly its own name (NewFileEntry,
// NewDirectoryNode); freed by RemoveFirstEntry or ReleaseDirectoryNode.
struct FileEntry {
  FileEntry* Next = nullptr;
  FileEntry* Directory = nullptr;  // a DirectoryNode, holding one count of it
  union EntryData {
    EntryDetails* details;  // Kind 0
    FileEntry* subList;     // Kind 1
    uint32_t count;         // Kind 3
  } Data{};
  uint8_t Kind = kEntryKindSubList;
  uint8_t Flags = kFlagSelected;
  uint8_t NameLength = 0;

  // The name lives in the same allocation: never copied or moved.
  FileEntry() = default;
  FileEntry(const FileEntry&) = delete;
  FileEntry& operator=(const FileEntry&) = delete;

  // The bare name (a DirectoryNode: the directory path), stored right
  // after the record.
  std::string_view Name() const { return {NameChars(), NameLength}; }
  const char* NameChars() const { return reinterpret_cast<const char*>(this + 1); }
  char* NameChars() { return reinterpret_cast<char*>(this + 1); }
  EntryDetails* Details() const { return Kind == kEntryKindDetails ? Data.details : nullptr; }
  // A folder's contents from a recursive scan, from the details or Data.
  FileEntry* SubList() const;
};

// Kind 1, Flags 0x80, no Directory, no Data. The name is cut at 255.
FileEntry* NewFileEntry(std::string_view name);
// Kind 3 with a count of 1.
FileEntry* NewDirectoryNode(std::string_view path);
// Zeroed details; the entry becomes Kind 0 (a sub-list in Data moves into them).
EntryDetails& AttachDetails(FileEntry* entry);
// Clears the reference, takes one count, frees the node at zero.
void ReleaseDirectoryNode(FileEntry*& node);

// Directory path, a "\" unless it ends with one, and the name; the name
// alone without a Directory. Cut at 255.
std::string EntryFullName(const FileEntry* entry);

// Unlinks and frees the first entry with its details and its sub-list, and
// releases its Directory.
void RemoveFirstEntry(FileEntry*& list);
void FreeFileList(FileEntry*& list);
// Frees the first entry (a folder of a recursive scan) and puts its
// sub-list in its place, so that a consumer walks the tree in the scan's
// order with RemoveFirstEntry alone.
void OpenFirstFolder(FileEntry*& list);

// The selected entries of spec.Directory in the find service's order
// (sorted when options carry keys); true if at least one. spec keeps the
// DirectoryNode it had (replaced by one of its Directory when it names
// another path); a node made for a spec that had none is held by the
// entries only.
bool ScanDirectory(FileEntry*& list, FileSpec& spec, uint32_t options);
// The folders of spec.Directory that are not excluded by its attributes.
bool ScanSubdirectories(FileEntry*& list, const FileSpec& spec, uint32_t options);
// Recursive: each level's folders, then its files; each folder carries its
// sub-list; folders failing the filter stay with 0x08 instead of 0x80 when
// something below them was selected. Not sorted. True if not empty.
bool ScanTree(FileEntry*& list, FileSpec& spec, uint32_t options);

// spec.Mask holds a spec already put through SplitFileSpec, or "^NAME" /
// "<NAME" naming a list file of specs. Returns 2 when every spec selected
// something, 1 when some did not but the list is not empty, 0 when the
// list is empty (a list file that cannot be opened leaves its code in
// FsLastError). A "\\" before the mask scans recursively. Entries are
// appended to list; spec's DirectoryNode is released on return.
int BuildFileList(FileEntry*& list, FileSpec& spec, uint32_t options);

// Negative, zero or positive. Equal directory paths held by two different
// nodes unify the nodes (the one with more counts survives).
int CompareEntries(FileEntry* a, FileEntry* b, uint32_t keys);
// Natural merge sort on the links by the keys of options (bits 0-15);
// kListRemoveDuplicates then drops entries equal to their predecessor in
// directory path and name (byte by byte).
void SortFileList(FileEntry*& list, uint32_t options);

}  // namespace qv
