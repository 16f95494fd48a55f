/*
 * Reads folders through the platform's find service and turns the selected names into linked
 * FileEntry lists, either for one folder or for a whole tree. ReadDirectory does the reading: it
 * offers each name to one or more Sinks, whose filters go through EntrySelected. Entries from one
 * folder share a directory node, and each holds a count on it, so a scan can drop its own count
 * once it ends. ScanTree works on the caller's spec as it recurses, changing its Directory and
 * exclusions and putting them back, so the spec must not be shared with another scan meanwhile.
 */
#include <algorithm>

#include "files/file_list.h"
#include "files/fs.h"
#include "files/wildcards.h"
#include "platform/ascii_text.h"
#include "platform/error_codes.h"
#include "platform/find.h"

namespace qv {

namespace {

constexpr size_t kShortNameLength = 12;
constexpr int32_t kAttributeBits = 0x3F;

// A mask list replaces Mask altogether. With "*.TXT;;*.DOC" the loop tries "*.TXT", skips the
// empty item and tries "*.DOC"; a list of nothing but ";" selects no name.
bool NameSelected(const FileSpec& spec, std::string_view name) {
  if (spec.MaskList.empty()) return MatchName(spec.Mask, name);
  std::string_view list = spec.MaskList;
  while (true) {
    const size_t end = list.find(';');
    const std::string_view item = list.substr(0, end);
    if (!item.empty() && MatchName(item, name)) return true;
    if (end == std::string_view::npos) return false;
    list.remove_prefix(end + 1);
  }
}

// The entry filter. Attributes count only when known.
bool EntrySelected(const FileSpec& spec, std::string_view name, std::string_view shortName, const int32_t* attributes) {
  // A null pointer means the attributes are unknown, and then the name alone decides. ScanTree
  // relies on this for entries built without details.
  if (attributes != nullptr) {
    const int32_t required = spec.RequiredAttributes & kAttributeBits;
    if ((*attributes & required) != required) return false;
    if ((*attributes & spec.ExcludedAttributes) != 0) return false;
  }
  if (name == "." || name == "..") return false;
  if (NameSelected(spec, name)) return true;
  // The short name is consulted only when Mask contains "~", so a plain mask cannot select a file
  // through a short name the user never sees.
  return spec.Mask.find('~') != std::string::npos && NameSelected(spec, shortName);
}

// Without a short name, the first 12 characters of the long one stand in: "LONGDOCUMENT.TXT" gives
// "LONGDOCUMENT". The view points into data, so it must be used or copied before the next find
// call refills data.
std::string_view ShortNameOf(const PlatformFindData& data) {
  if (!data.shortName.empty()) return data.shortName;
  return std::string_view(data.name).substr(0, std::min(data.name.size(), kShortNameLength));
}

FileEntry* MakeScannedEntry(const PlatformFindData& data, FileEntry* node, uint32_t options) {
  FileEntry* entry = NewFileEntry(data.name);
  const int32_t attributes = data.info.attributes;
  uint8_t flags = kFlagSelected;
  if (attributes & kAttrReadOnly) flags |= kFlagReadOnly;
  if (attributes & kAttrDirectory) {
    // Only non-folders get kFlagHidden; a hidden folder is marked just as a folder.
    flags |= kFlagDirectory;
  } else if (attributes & (kAttrHidden | kAttrSystem | kAttrVolumeLabel)) {
    flags |= kFlagHidden;
  }
  if (data.info.isLink) flags |= kFlagLinked;
  entry->Flags = flags;
  entry->Directory = node;
  // This count belongs to the entry's Directory reference set above; without it the node could be
  // released while the entry still points to it.
  ++node->Data.count;
  if (options & kListKeepDetails) {
    EntryDetails& details = AttachDetails(entry);
    details.CreationTime = data.info.creationTime;
    details.LastAccessTime = data.info.lastAccessTime;
    details.LastWriteTime = data.info.lastWriteTime;
    details.Size = data.info.size;
    details.Attributes = static_cast<uint32_t>(attributes) & ~0x00FF0000u;
    details.ShortName = std::string(ShortNameOf(data));
  }
  return entry;
}

// Where one pass of the find service puts the names a filter selects.
struct Sink {
  const FileSpec* filter;
  FileEntry** tail;
  bool found = false;
};

FileEntry** TailOf(FileEntry*& list) {
  FileEntry** tail = &list;
  while (*tail != nullptr) tail = &(*tail)->Next;
  return tail;
}

// Gives spec a node for its Directory; true when it already had one.
bool PrepareNode(FileSpec& spec) {
  // Taken before the node may be replaced, because it tells the caller who owns the count: a spec
  // that arrived with a node leaves with one, otherwise the scan releases the node it made.
  const bool hadNode = spec.DirectoryNode != nullptr;
  if (!spec.Directory.empty() && spec.DirectoryNode != nullptr && spec.DirectoryNode->Name() != spec.Directory) {
    ReleaseDirectoryNode(spec.DirectoryNode);
  }
  if (spec.DirectoryNode == nullptr) spec.DirectoryNode = NewDirectoryNode(spec.Directory);
  return hadNode;
}

std::string SearchPattern(const std::string& directory, const std::string& mask) {
  std::string pattern = FsJoin(directory, mask);
  // An empty mask leaves a bare folder path: "D:\X" joined with "" is "D:\X\", which becomes
  // "D:\X\*.*".
  if (pattern.empty() || pattern.back() == '\\') pattern += "*.*";
  return pattern;
}

// One pass of the find service: every name goes to the first sink whose
// filter selects it, appended in the order the service returns names.
void ReadDirectory(const std::string& pattern, FileEntry* node, uint32_t options, Sink* sinks, size_t sinkCount) {
  PlatformFind find;
  PlatformFindData data;
  int32_t code = PlatformFindFirst(pattern, find, data);
  while (code == 0) {
    const int32_t attributes = data.info.attributes;
    for (size_t i = 0; i < sinkCount; ++i) {
      if (EntrySelected(*sinks[i].filter, data.name, ShortNameOf(data), &attributes)) {
        FileEntry* entry = MakeScannedEntry(data, node, options);
        *sinks[i].tail = entry;
        sinks[i].tail = &entry->Next;
        sinks[i].found = true;
        // An entry has a single Next link and so can sit in one list only; the order of the sinks
        // therefore decides where a name goes.
        break;
      }
    }
    code = PlatformFindNext(find, data);
  }
  PlatformFindClose(find);
  // Running out of names is the normal end and counts as success. After another code the entries
  // gathered so far stay in the lists, so a caller that needs a complete list must check
  // FsLastError.
  FsLastError = code == kErrorNoMoreFiles ? 0 : code;
}

// The filter of a folder scan: folders, with spec's other exclusions.
FileSpec FolderFilter(const FileSpec& spec) {
  FileSpec folders;
  folders.Directory = spec.Directory;
  folders.Mask = "*.*";
  folders.RequiredAttributes = kAttrDirectory;
  // The directory bit has to go, since a fresh spec excludes folders and a filter that both
  // requires and excludes them would select nothing. Other exclusions stay, so by default hidden
  // folders are not entered.
  folders.ExcludedAttributes = spec.ExcludedAttributes & ~kAttrDirectory;
  return folders;
}

// An entry with details keeps its sub-list inside them, because overwriting Data would lose the
// details; a plain entry changes its kind and uses Data itself.
void AttachSubList(FileEntry* entry, FileEntry* subList) {
  if (entry->Kind == kEntryKindDetails) {
    entry->Data.details->SubList = subList;
  } else {
    entry->Kind = kEntryKindSubList;
    entry->Data.subList = subList;
  }
}

// Length EntryFullName would have without its cut at 255.
size_t FullNameLength(const FileEntry* entry) {
  size_t length = entry->NameLength;
  if (entry->Directory != nullptr) {
    const std::string_view path = entry->Directory->Name();
    length += path.size();
    if (!path.empty() && path.back() != '\\') ++length;
  }
  return length;
}

}  // namespace

// Scans one folder. Without kListAppend the old list pointer is simply dropped, its entries not
// freed. With it, new entries go after the old ones, and sorting and duplicate removal then cover
// both. The result tells whether this pass found something, not whether the list is non-empty.
bool ScanDirectory(FileEntry*& list, FileSpec& spec, uint32_t options) {
  if (!(options & kListAppend)) list = nullptr;
  const bool hadNode = PrepareNode(spec);
  Sink sink{&spec, TailOf(list)};
  ReadDirectory(SearchPattern(spec.Directory, spec.Mask), spec.DirectoryNode, options, &sink, 1);
  if (!hadNode) ReleaseDirectoryNode(spec.DirectoryNode);
  const uint32_t keys = options & kListSortKeys;
  if (keys != 0) SortFileList(list, keys | kListRemoveDuplicates);
  return sink.found;
}

bool ScanSubdirectories(FileEntry*& list, const FileSpec& spec, uint32_t options) {
  FileSpec folders = FolderFilter(spec);
  return ScanDirectory(list, folders, options);
}

// Builds the list for spec.Directory, then scans each folder in it by calling itself and hangs the
// result on the folder's entry. Folders are gathered whatever their names, since a folder that
// fails the mask may hold files that match it.
bool ScanTree(FileEntry*& list, FileSpec& spec, uint32_t options) {
  // Only details are passed down: a tree keeps the find order.
  const uint32_t scanOptions = options & kListKeepDetails;
  FileEntry* tree = nullptr;
  if (spec.RequiredAttributes & kAttrDirectory) {
    ScanSubdirectories(tree, spec, scanOptions);
  } else {
    // Folders, then files, from one pass over the folder: every name is
    // tested against the folder filter and then against the spec with
    // folders excluded.
    const FileSpec folderFilter = FolderFilter(spec);
    const int32_t excluded = spec.ExcludedAttributes;
    // Keeps a folder that the folder filter refused, such as a hidden one, from landing among the
    // files through the second sink.
    spec.ExcludedAttributes |= kAttrDirectory;
    const bool hadNode = PrepareNode(spec);
    FileEntry* files = nullptr;
    Sink sinks[2] = {{&folderFilter, &tree}, {&spec, &files}};
    ReadDirectory(SearchPattern(spec.Directory, "*.*"), spec.DirectoryNode, scanOptions, sinks, 2);
    if (!hadNode) ReleaseDirectoryNode(spec.DirectoryNode);
    // Restored before the recursion and the selection test below, which both need the caller's
    // exclusions. The files are then linked behind the last folder, or become the whole list when
    // there is no folder.
    spec.ExcludedAttributes = excluded;
    *sinks[0].tail = files;
  }

  FileEntry** link = &tree;
  while (*link != nullptr) {
    FileEntry* entry = *link;
    if (!(entry->Flags & kFlagDirectory)) {
      link = &entry->Next;
      continue;
    }
    FileEntry* subList = nullptr;
    // A folder reached through a link is not entered, nor one whose path
    // would not fit in 255 characters (cut, it would name another folder).
    if (!(entry->Flags & kFlagLinked) && FullNameLength(entry) < kShortStringMax) {
      // The recursion reads its folder from spec, so the current path is set aside and moved back
      // afterwards for the remaining entries.
      std::string directory = std::move(spec.Directory);
      spec.Directory = EntryFullName(entry);
      ScanTree(subList, spec, options);
      spec.Directory = std::move(directory);
    }
    const EntryDetails* details = entry->Details();
    const int32_t attributes = details != nullptr ? static_cast<int32_t>(details->Attributes) : 0;
    const std::string_view shortName =
        details != nullptr ? std::string_view(details->ShortName)
                           : entry->Name().substr(0, std::min<size_t>(entry->NameLength, kShortNameLength));
    const bool selected = EntrySelected(spec, entry->Name(), shortName, details != nullptr ? &attributes : nullptr);
    if (!selected) {
      // With mask "*.TXT", a folder SUB fails the test but stays, unselected, if it holds A.TXT;
      // if its sub-list is empty it is removed just below.
      entry->Flags = static_cast<uint8_t>((entry->Flags & ~kFlagSelected) | kFlagKeptForContents);
    }
    if (subList != nullptr) AttachSubList(entry, subList);
    if (!selected && subList == nullptr) {
      // The link now leads to the following entry, so it must not be advanced here or that entry
      // would be skipped.
      RemoveFirstEntry(*link);
    } else {
      link = &entry->Next;
    }
  }
  list = tree;
  return tree != nullptr;
}

}  // namespace qv
