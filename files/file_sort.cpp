/*
 * Orders FileEntry lists by up to several packed keys and removes duplicates, relinking the
 * entries instead of copying them. SortFileList is a merge sort that starts from the runs already
 * present: it deals them to two chains, then MergeRuns joins them in pairs until one run is left.
 * The end of a run is marked by kFlagRunMark in its last entry, so that flag must be clear on
 * entry and is cleared again at the end. Comparing can also change entries, as CompareDirectories
 * lets equal paths share one node.
 */
#include <algorithm>
#include <cstdio>

#include "files/file_list.h"
#include "platform/ascii_text.h"

namespace qv {

namespace {

// A name that is a prefix of the other comes first.
int CompareText(std::string_view a, std::string_view b, bool ignoreCase) {
  const size_t length = std::min(a.size(), b.size());
  for (size_t i = 0; i < length; ++i) {
    // Compared as unsigned bytes, so characters from 0x80 up sort after ASCII instead of before
    // it.
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ignoreCase) {
      ca = static_cast<unsigned char>(UpperAscii(static_cast<char>(ca)));
      cb = static_cast<unsigned char>(UpperAscii(static_cast<char>(cb)));
    }
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The reference that supplies an entry's directory: a folder carrying a
// sub-list sorts by its own path, the one its contents were found in.
FileEntry** DirectoryReference(FileEntry* entry) {
  // Returns the address of the reference, not the node, so that CompareDirectories can redirect
  // it. A folder D:\A with contents sorts under "D:\A", an empty one under "D:\".
  if (entry->Flags & kFlagDirectory) {
    FileEntry* subList = entry->SubList();
    if (subList != nullptr) return &subList->Directory;
  }
  return &entry->Directory;
}

int CompareDirectories(FileEntry* a, FileEntry* b, bool ignoreCase) {
  FileEntry** referenceA = DirectoryReference(a);
  FileEntry** referenceB = DirectoryReference(b);
  FileEntry* nodeA = *referenceA;
  FileEntry* nodeB = *referenceB;
  if (nodeA == nodeB) return 0;
  // Entries without a directory sort first.
  if (nodeA == nullptr) return -1;
  if (nodeB == nullptr) return 1;
  const int order = CompareText(nodeA->Name(), nodeB->Name(), ignoreCase);
  // Paths that differ only in case can compare as equal, but they keep separate nodes, so neither
  // entry's path changes its spelling.
  if (order != 0 || nodeA->Name() != nodeB->Name()) return order;
  // Two nodes of one path: keep the one with more counts, so later
  // comparisons of these entries stop at the pointer test.
  if (nodeA->Data.count > nodeB->Data.count) {
    *referenceB = nodeA;
    // The redirected reference needs its own count on the node it now uses, and gives up the one
    // it held on the other.
    ++nodeA->Data.count;
    ReleaseDirectoryNode(nodeB);
  } else {
    *referenceA = nodeB;
    ++nodeB->Data.count;
    ReleaseDirectoryNode(nodeA);
  }
  return 0;
}

// Appends in constant time through the address of the last link. At first tail points into the
// object itself, so a Chain must not be copied.
struct Chain {
  FileEntry* head = nullptr;
  FileEntry** tail = &head;
  void Append(FileEntry* entry) {
    *tail = entry;
    tail = &entry->Next;
  }
  FileEntry* Close() {
    *tail = nullptr;
    return head;
  }
};

// Takes one run from each input (either may have none left) and appends
// their merge to out as one marked run.
void MergeRuns(FileEntry*& a, FileEntry*& b, Chain& out, uint32_t keys) {
  bool aLive = a != nullptr;
  bool bLive = b != nullptr;
  FileEntry* last = nullptr;
  auto take = [&](FileEntry*& source, bool& live) {
    FileEntry* entry = source;
    source = entry->Next;
    // The old mark is cleared as it is met, since this entry may end up in the middle of the
    // merged run.
    if (entry->Flags & kFlagRunMark) {
      entry->Flags &= static_cast<uint8_t>(~kFlagRunMark);
      live = false;
    } else if (source == nullptr) {
      std::fputs("End of list\n", stdout);
      std::fflush(stdout);
      live = false;
    }
    out.Append(entry);
    last = entry;
  };
  while (aLive && bLive) {
    // On a tie the entry from a, the earlier run, goes first, which keeps equal entries in their
    // original order.
    if (CompareEntries(a, b, keys) <= 0) {
      take(a, aLive);
    } else {
      take(b, bLive);
    }
  }
  while (aLive) take(a, aLive);
  while (bLive) take(b, bLive);
  if (last != nullptr) last->Flags |= kFlagRunMark;
}

// Compares neighbours only, so it finds duplicates where the sort has put them side by side. The
// first of equal entries stays, and previous waits until its successor differs, so three in a row
// shrink to one. Case counts: "A.TXT" and "a.txt" both remain.
void RemoveDuplicates(FileEntry* list) {
  constexpr uint32_t kPathThenName = kKeyDirectory | (kKeyName << 4);
  FileEntry* previous = list;
  while (previous != nullptr && previous->Next != nullptr) {
    if (CompareEntries(previous, previous->Next, kPathThenName) == 0) {
      RemoveFirstEntry(previous->Next);
    } else {
      previous = previous->Next;
    }
  }
}

}  // namespace

// Keys are packed four bits each, the lowest deciding first: kKeyDirectory | (kKeyName << 4)
// compares paths and looks at names only when the paths are equal.
int CompareEntries(FileEntry* a, FileEntry* b, uint32_t keys) {
  for (; keys != 0; keys >>= 4) {
    int order = 0;
    switch (keys & 0xF) {
      case kKeyDirectory: order = CompareDirectories(a, b, false); break;
      case kKeyDirectoryNoCase: order = CompareDirectories(a, b, true); break;
      case kKeyName: order = CompareText(a->Name(), b->Name(), false); break;
      case kKeyNameNoCase: order = CompareText(a->Name(), b->Name(), true); break;
      case kKeyFoldersFirst: {
        const bool folderA = (a->Flags & kFlagDirectory) != 0;
        const bool folderB = (b->Flags & kFlagDirectory) != 0;
        if (folderA != folderB) order = folderA ? -1 : 1;
        break;
      }
      default: break;
    }
    if (order != 0) return order;
  }
  return 0;
}

void SortFileList(FileEntry*& list, uint32_t options) {
  const uint32_t keys = options & kListSortKeys;
  if (keys != 0 && list != nullptr) {
    // Cut into ascending runs, marking each run's last entry, dealt
    // alternately to two chains.
    Chain chains[2];
    size_t runs = 0;
    int which = 0;
    while (list != nullptr) {
      FileEntry* entry = list;
      list = entry->Next;
      chains[which].Append(entry);
      // Equal neighbours stay in one run, so a list already in order forms a single run and needs
      // no merging.
      if (list == nullptr || CompareEntries(entry, list, keys) > 0) {
        entry->Flags |= kFlagRunMark;
        ++runs;
        which ^= 1;
      }
    }
    FileEntry* a = chains[0].Close();
    FileEntry* b = chains[1].Close();
    // Each pass halves the number of runs, rounding up: 5 become 3, then 2, then 1.
    while (runs > 1) {
      Chain merged[2];
      runs = 0;
      which = 0;
      while (a != nullptr || b != nullptr) {
        MergeRuns(a, b, merged[which], keys);
        ++runs;
        which ^= 1;
      }
      a = merged[0].Close();
      b = merged[1].Close();
    }
    list = a;
    FileEntry* last = list;
    while (last->Next != nullptr) last = last->Next;
    // A mark left here would end a run too early in a later sort.
    last->Flags &= static_cast<uint8_t>(~kFlagRunMark);
  }
  if (options & kListRemoveDuplicates) RemoveDuplicates(list);
}

}  // namespace qv
