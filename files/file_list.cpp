#include "files/file_list.h"

#include <new>

#include "platform/ascii_text.h"

namespace qv {

namespace {

FileEntry* AllocateEntry(std::string_view name) {
  name = name.substr(0, Utf8CutLength(name, kShortStringMax));
  // The name lives right after the record, with exactly its own length.
  void* memory = ::operator new(sizeof(FileEntry) + name.size());
  auto* entry = new (memory) FileEntry();
  entry->NameLength = static_cast<uint8_t>(name.size());
  if (!name.empty()) name.copy(entry->NameChars(), name.size());
  return entry;
}

void DestroyEntry(FileEntry* entry) {
  entry->~FileEntry();
  ::operator delete(entry);
}

// Frees one entry with its details and releases its Directory; returns the
// sub-list it owned, now the caller's.
FileEntry* FreeOneEntry(FileEntry* entry) {
  ReleaseDirectoryNode(entry->Directory);
  FileEntry* subList = nullptr;
  if (entry->Kind == kEntryKindDetails) {
    if (entry->Data.details != nullptr) subList = entry->Data.details->SubList;
    delete entry->Data.details;
  } else if (entry->Kind == kEntryKindSubList) {
    subList = entry->Data.subList;
  }
  DestroyEntry(entry);
  return subList;
}

// Links front (a list, or none) before rest; returns the joined list.
FileEntry* PutInFront(FileEntry* front, FileEntry* rest) {
  if (front == nullptr) return rest;
  FileEntry* tail = front;
  while (tail->Next != nullptr) tail = tail->Next;
  tail->Next = rest;
  return front;
}

}  // namespace

FileEntry* FileEntry::SubList() const {
  if (Kind == kEntryKindDetails) return Data.details != nullptr ? Data.details->SubList : nullptr;
  if (Kind == kEntryKindSubList) return Data.subList;
  return nullptr;
}

FileEntry* NewFileEntry(std::string_view name) { return AllocateEntry(name); }

FileEntry* NewDirectoryNode(std::string_view path) {
  FileEntry* node = AllocateEntry(path);
  node->Kind = kEntryKindDirectoryNode;
  node->Flags = 0;
  node->Data.count = 1;
  return node;
}

EntryDetails& AttachDetails(FileEntry* entry) {
  if (entry->Kind == kEntryKindDetails && entry->Data.details != nullptr) {
    *entry->Data.details = EntryDetails();
    return *entry->Data.details;
  }
  FileEntry* subList = entry->Kind == kEntryKindSubList ? entry->Data.subList : nullptr;
  auto* details = new EntryDetails();
  details->SubList = subList;
  entry->Kind = kEntryKindDetails;
  entry->Data.details = details;
  return *details;
}

void ReleaseDirectoryNode(FileEntry*& node) {
  FileEntry* released = node;
  node = nullptr;
  if (released == nullptr) return;
  if (released->Data.count > 1) {
    --released->Data.count;
    return;
  }
  DestroyEntry(released);
}

std::string EntryFullName(const FileEntry* entry) {
  std::string full;
  if (entry->Directory != nullptr) {
    full = entry->Directory->Name();
    // A node without a path stands for the current directory.
    if (!full.empty() && full.back() != '\\') full += '\\';
  }
  full += entry->Name();
  CutAtCharacter(full, kShortStringMax);
  return full;
}

void RemoveFirstEntry(FileEntry*& list) {
  FileEntry* entry = list;
  if (entry == nullptr) return;
  list = entry->Next;
  // Sub-lists are spliced into a work list instead of freed by recursion,
  // so a deep tree cannot exhaust the stack.
  FileEntry* work = FreeOneEntry(entry);
  while (work != nullptr) {
    FileEntry* next = work->Next;
    work = PutInFront(FreeOneEntry(work), next);
  }
}

void OpenFirstFolder(FileEntry*& list) {
  FileEntry* entry = list;
  if (entry == nullptr) return;
  FileEntry* next = entry->Next;
  list = PutInFront(FreeOneEntry(entry), next);
}

void FreeFileList(FileEntry*& list) {
  while (list != nullptr) RemoveFirstEntry(list);
}

}  // namespace qv
