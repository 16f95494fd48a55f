#include "pack/pkzip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "codec/zhandle.h"
#include "config/error_text.h"
#include "config/path_utils.h"
#include "files/file_list.h"
#include "files/fs.h"
#include "files/listing_format.h"
#include "files/wildcards.h"
#include "pack/buffered_stream.h"
#include "shell/console.h"

namespace qv {

namespace {

constexpr uint16_t kSignaturePK = 0x4B50;     // "PK"
constexpr uint16_t kLocalHeaderTag = 0x0403;  // second half of a local header's signature
constexpr int32_t kFixedHeaderSize = 30;
constexpr uint16_t kMaxNameLength = 255;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr int32_t kTransferSize = 32000;
constexpr int32_t kMaxPiece = 65535;
constexpr int32_t kZBufferError = -5;
constexpr uint8_t kOpenWrite = 1;

// Where the next local header starts; beyond what a 32-bit stream can reach
// when the sizes are not 32-bit ones.
int64_t NextHeaderOffset(const PkzipEntryInfo& info) {
  return static_cast<int64_t>(info.dataOffset) + static_cast<uint32_t>(info.compressedSize);
}

std::string SlashesToBackslashes(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// A path component that some host could read as the parent folder:
// "..", and dots and blanks only (Windows drops trailing ones).
bool IsParentComponent(const std::string& component) {
  if (component.find_first_not_of(". ") != std::string::npos) return false;
  return std::count(component.begin(), component.end(), '.') >= 2;
}

// Member names that would reach outside the destination by themselves.
bool IsSafeMemberName(const std::string& name) {
  if (!name.empty() && name[0] == '\\') return false;
  if (name.find(':') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('\\', start);
    if (IsParentComponent(name.substr(start, end == std::string::npos ? std::string::npos : end - start))) {
      return false;
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::string UpperAZ(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The folder every output name must stay in: the output spec's directory
// part up to its first wildcard component (before a "\\" marker, what
// precedes it), or the current folder.
std::string DestinationRoot(const std::string& outputSpec) {
  size_t marker = outputSpec.find("\\\\");
  std::string base = marker != std::string::npos ? outputSpec.substr(0, marker) : PathDirOf(outputSpec);
  size_t wild = base.find_first_of("*?");
  if (wild != std::string::npos) {
    size_t cut = base.find_last_of("\\:", wild);
    base = cut == std::string::npos ? std::string() : base.substr(0, cut + 1);
  }
  std::string root = PathFull(base);
  if (root.empty() || root.back() != '\\') root += '\\';
  return UpperAZ(root);
}

// The root itself counts as inside: a folder entry names it, and creating
// it as a file fails as any other folder would.
bool IsInside(const std::string& outputName, const std::string& root) {
  std::string full = UpperAZ(PathFull(outputName));
  if (full.empty() || full.back() != '\\') full += '\\';
  return full.compare(0, root.size(), root) == 0;
}

std::string OutputNameFor(const std::string& name, const std::string& upperName, const std::string& outputSpec) {
  size_t marker = outputSpec.find("\\\\");
  if (marker == std::string::npos) return TargetName(name, outputSpec);
  std::string destination =
      PathJoin(outputSpec.substr(0, marker), PathDirOf(upperName)) + outputSpec.substr(marker + 2);
  return TargetName(name, destination);
}

// Why a walk over the members ended before the end of the archive.
std::string EarlyEndText(const BufferedStream& stream, int32_t memberNumber, const std::string& nameRead,
                         int32_t headerOffset) {
  if (stream.status == kPkzipDataDescriptor) {
    return stream.name + ": member " + std::to_string(memberNumber) + " (" + SlashesToBackslashes(nameRead) +
           ") keeps its sizes after its data, which is not supported; it and the members after it were not read";
  }
  return stream.name + ": damaged header at member " + std::to_string(memberNumber) + " (offset " +
         std::to_string(headerOffset) + "); it and the members after it were not read";
}

struct SkipCounts {
  int32_t unsupported = 0;
  int32_t unsafe = 0;
  std::string first;
};

std::string SkippedText(const std::string& archive, const SkipCounts& skipped) {
  int32_t total = skipped.unsupported + skipped.unsafe;
  std::string text = archive + ": " + std::to_string(total) + (total == 1 ? " member was" : " members were") +
                     " not written (";
  if (skipped.unsupported > 0) {
    text += std::to_string(skipped.unsupported) + " compressed with an unsupported method or encrypted";
    if (skipped.unsafe > 0) text += ", ";
  }
  if (skipped.unsafe > 0) text += std::to_string(skipped.unsafe) + " with a name leading outside the output folder";
  return text + "), the first: " + skipped.first;
}

// Writes one member to outputName. False when the output file cannot be
// created, which ends the extraction.
bool ExtractMember(BufferedStream& stream, FileEntry* entry, const std::string& outputName, bool makeFolders,
                   uint8_t* transfer) {
  PkzipEntryInfo& info = *PkzipInfoOf(entry);
  if (makeFolders) FsMakePath(PathDirOf(outputName));
  FsHandle out = kFsInvalidHandle;
  if (!FsOpen(out, "", outputName, kOpenWrite)) {
    stream.ShowMessage(ErrorText(FsLastError, outputName));
    return false;
  }
  bool reported = false;
  uint32_t crc = crc32(0, nullptr, 0);
  stream.Seek(info.dataOffset);
  if (stream.status != 0) {
    reported = true;  // the stream has shown its failure
  } else {
    int64_t remaining = info.uncompressedSize;
    int32_t got = 0;
    do {
      int32_t count = static_cast<int32_t>(std::min<int64_t>(remaining, kTransferSize));
      got = ReadEntryData(stream, entry, transfer, count);
      if (got > 0) {
        crc = crc32(crc, transfer, static_cast<uInt>(got));
        uint16_t written = 0;
        if (!FsWrite(out, transfer, static_cast<uint16_t>(got), written)) {
          stream.ShowMessage(ErrorText(FsLastError, outputName));
          reported = true;
          got = 0;
        }
      }
      remaining -= got;
    } while (got != 0 && remaining != 0 && stream.status == 0);
    if (stream.status == kPkzipEntryEnd) stream.status = 0;
    if (stream.status != 0) reported = true;  // ReadEntryData has shown it
  }
  if (!reported && crc != info.crc) {
    stream.ShowMessage("CRC error: " + outputName + " does not match its CRC-32 in " + stream.name);
  }
  EntryDetails* details = entry->Details();
  FsSetWriteTime(out, details->LastWriteTime);
  FsClose(out);
  return true;
}

// Moves to the next local header; false when the walk ends there (a header
// offset past 2 GiB counts as a damaged header, a failed seek as a failure).
bool SeekNextHeader(BufferedStream& stream, int64_t next, int32_t& headerOffset, bool& headerEnded) {
  if (next > INT32_MAX) {
    stream.status = kPkzipBadHeader;
    headerOffset = INT32_MAX;
    return false;
  }
  headerOffset = static_cast<int32_t>(next);
  stream.Seek(headerOffset);
  if (stream.status != 0) {
    headerEnded = false;
    return false;
  }
  return true;
}

// One box when the walk stopped early at a damaged header or a data descriptor.
void ShowEarlyEnd(BufferedStream& stream, bool headerEnded, int32_t read, const std::string& nameRead,
                  int32_t headerOffset) {
  if (headerEnded && (stream.status == kPkzipBadHeader || stream.status == kPkzipDataDescriptor)) {
    stream.ShowMessage(EarlyEndText(stream, read + 1, nameRead, headerOffset));
  }
}

int32_t ListMembers(BufferedStream& stream) {
  FileEntry* list = nullptr;
  FileEntry** tail = &list;
  std::string nameRead;
  int32_t headerOffset = stream.position;
  int32_t read = 0;
  bool headerEnded = true;  // the walk ended at a header, not at a failure
  while (FileEntry* entry = ReadLocalHeader(stream, &nameRead)) {
    *tail = entry;
    tail = &entry->Next;
    ++read;
    int64_t next = NextHeaderOffset(*PkzipInfoOf(entry));
    if (!SeekNextHeader(stream, next, headerOffset, headerEnded)) break;
  }
  ShowEarlyEnd(stream, headerEnded, read, nameRead, headerOffset);
  int32_t found = 0;
  while (list != nullptr) {
    FileEntry* entry = list;
    list = entry->Next;
    entry->Next = nullptr;
    ++found;
    char* name = entry->NameChars();
    bool hasFolder = std::find(name, name + entry->NameLength, '/') != name + entry->NameLength;
    std::replace(name, name + entry->NameLength, '/', '\\');
    ConsoleWriteLine(FormatEntryLine(entry, kPkzipFields | (hasFolder ? kFieldDirectory : 0)));
    FreePkzipEntry(entry);
  }
  return found;
}

int32_t ExtractMembers(BufferedStream& stream, const std::string& spec, const std::string& outputSpec,
                       bool makeFolders) {
  std::unique_ptr<uint8_t[]> transfer(new uint8_t[kTransferSize]);
  const bool specHasFolder = spec.find('\\') != std::string::npos;
  const std::string root = DestinationRoot(outputSpec);
  SkipCounts skipped;
  std::string nameRead;
  int32_t found = 0;
  int32_t read = 0;
  int32_t headerOffset = stream.position;
  bool ended = false;
  bool headerEnded = true;  // the walk ended at a header, not at a failure
  while (FileEntry* entry = ReadLocalHeader(stream, &nameRead)) {
    ++read;
    PkzipEntryInfo& info = *PkzipInfoOf(entry);
    std::string name = SlashesToBackslashes(std::string(entry->Name()));
    std::string upperName = PathTrimUpper(name);
    bool matches = specHasFolder ? MatchName(spec, upperName) : MatchName(spec, PathNameExtOf(upperName));
    if (matches) {
      ++found;
      std::string outputName = OutputNameFor(name, upperName, outputSpec);
      bool safe = IsSafeMemberName(name) && IsInside(outputName, root);
      bool supported = (entry->Flags & kPkzipUnsupported) == 0;
      if (!safe || !supported) {
        (safe ? skipped.unsupported : skipped.unsafe)++;
        if (skipped.first.empty()) skipped.first = name;
      } else {
        ended = !ExtractMember(stream, entry, outputName, makeFolders, transfer.get());
      }
    }
    int64_t next = NextHeaderOffset(info);
    FreePkzipEntry(entry);
    // A member whose data could not be read ends the walk.
    if (ended || stream.status != 0) {
      headerEnded = false;
      break;
    }
    if (!SeekNextHeader(stream, next, headerOffset, headerEnded)) break;
  }
  ShowEarlyEnd(stream, headerEnded, read, nameRead, headerOffset);
  if (!skipped.first.empty()) stream.ShowMessage(SkippedText(stream.name, skipped));
  return found;
}

}  // namespace

PkzipEntryInfo* PkzipInfoOf(const FileEntry* entry) {
  if (entry == nullptr) return nullptr;
  EntryDetails* details = entry->Details();
  return details != nullptr ? static_cast<PkzipEntryInfo*>(details->Tag) : nullptr;
}

void FreePkzipEntry(FileEntry*& entry) {
  if (entry == nullptr) return;
  if (PkzipEntryInfo* info = PkzipInfoOf(entry)) {
    if (info->inflater != nullptr) InflateClose(info->inflater);
    delete info;
    entry->Details()->Tag = nullptr;
  }
  FileEntry* list = entry;
  RemoveFirstEntry(list);
  entry = nullptr;
}

FileEntry* ReadLocalHeader(BufferedStream& stream, std::string* nameRead) {
  stream.status = 0;
  if (nameRead != nullptr) nameRead->clear();
  const int64_t start = stream.position;
  uint16_t signature = stream.ReadUInt16();
  uint16_t tag = stream.ReadUInt16();
  if (stream.status != 0) return nullptr;  // a read failure, already shown
  if (signature != kSignaturePK) {
    stream.status = kPkzipBadHeader;
    return nullptr;
  }
  if (tag != kLocalHeaderTag) return nullptr;
  stream.ReadUInt16();  // version needed to extract
  uint16_t flags = stream.ReadUInt16();
  uint16_t method = stream.ReadUInt16();
  uint32_t dosTime = stream.ReadUInt32();
  uint32_t crc = stream.ReadUInt32();
  uint32_t compressedSize = stream.ReadUInt32();
  uint32_t uncompressedSize = stream.ReadUInt32();
  int32_t nameLength = stream.ReadUInt16();
  int32_t extraLength = stream.ReadUInt16();
  if (stream.status != 0) return nullptr;
  // A header cut short by the end of the file is a damaged one.
  if (stream.position != start + kFixedHeaderSize) {
    stream.status = kPkzipBadHeader;
    return nullptr;
  }
  if (nameLength > kMaxNameLength) {
    extraLength += nameLength - kMaxNameLength;
    nameLength = kMaxNameLength;
  }
  std::string name = stream.ReadFixedString(static_cast<uint16_t>(nameLength));
  if (nameRead != nullptr) *nameRead = name;
  if (stream.status != 0) return nullptr;
  if (flags & kFlagDataDescriptor) {
    stream.status = kPkzipDataDescriptor;
    return nullptr;
  }
  int64_t dataOffset = static_cast<int64_t>(stream.position) + extraLength;
  if (dataOffset > INT32_MAX) {
    stream.status = kPkzipBadHeader;
    return nullptr;
  }
  stream.Seek(static_cast<int32_t>(dataOffset));
  if (stream.status != 0) return nullptr;

  FileEntry* entry = NewFileEntry(name);
  EntryDetails& details = AttachDetails(entry);
  details.CreationTime = FsDosTime(dosTime);
  details.LastWriteTime = details.CreationTime;
  details.Size = uncompressedSize;
  auto* info = new PkzipEntryInfo;
  info->flags = flags;
  info->method = method;
  info->crc = crc;
  info->compressedSize = static_cast<int32_t>(compressedSize);
  info->uncompressedSize = static_cast<int32_t>(uncompressedSize);
  info->dataOffset = static_cast<int32_t>(dataOffset);
  details.Tag = info;
  if (method == kMethodDeflated) entry->Flags = kPkzipDeflated;
  // Encrypted data is no plain data, and sizes of 2 GiB and more are not 32-bit ones.
  if ((method != kMethodStored && method != kMethodDeflated) || (flags & kFlagEncrypted) ||
      info->compressedSize < 0 || info->uncompressedSize < 0) {
    entry->Flags = kPkzipUnsupported;
  }
  return entry;
}

int32_t ReadEntryData(BufferedStream& stream, FileEntry* entry, void* buffer, int32_t count) {
  stream.status = 0;
  PkzipEntryInfo* info = PkzipInfoOf(entry);
  if (info == nullptr || (entry->Flags & kPkzipUnsupported)) return 0;
  if (count <= 0 || count > info->uncompressedSize) count = info->uncompressedSize;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t produced = 0;

  if (info->method == kMethodStored) {
    while (produced < count) {
      uint16_t got = stream.Read(out + produced, static_cast<uint16_t>(std::min(count - produced, kMaxPiece)));
      produced += got;
      if (got == 0 || stream.status != 0) break;
    }
    return produced;
  }

  BufferedStream* source = &stream;
  if (info->inflater == nullptr) {
    auto fill = [source](ZHandle& handle) -> int32_t {
      uint32_t room = std::min<uint32_t>(static_cast<uint32_t>(handle.count), kZBufferSize);
      handle.count = source->Read(handle.buffer, static_cast<uint16_t>(room));
      return source->status;
    };
    int32_t opened = InflateOpen(info->inflater, fill, kZRawInflate);
    if (opened != 0) {
      stream.ShowMessage(ErrorText(opened, stream.name));
      stream.status = opened;
      return 0;
    }
  }
  int32_t result = 0;
  while (produced < count) {
    uint32_t got = 0;
    result = InflateRead(info->inflater.get(), out + produced,
                         static_cast<uint32_t>(std::min(count - produced, kMaxPiece)), got);
    produced += static_cast<int32_t>(got);
    if (got == 0 || result != 0) break;
  }
  int32_t status = 0;
  if (result == Z_STREAM_END) {
    int32_t closed = InflateClose(info->inflater);
    if (closed != 0) {
      stream.ShowMessage(ErrorText(closed, stream.name));
      status = closed;
    } else {
      status = kPkzipEntryEnd;
    }
  } else {
    status = result == 0 ? info->inflater->callbackResult : result;
    std::string message = ZMessage(*info->inflater);
    if (!message.empty()) {
      stream.ShowMessage(message);
      if (status == 0) status = kPkzipBadHeader;
    } else if (status == kZCallbackFailed) {
      stream.ShowMessage(ErrorText(info->inflater->callbackResult, stream.name));
    } else if (status == kZBufferError) {
      // The compressed data ended before the deflate stream did.
      stream.ShowMessage("Unexpected end of compressed data in " + stream.name);
    } else if (status != 0) {
      stream.ShowMessage(ErrorText(status, stream.name));
    }
    if (status != 0) InflateClose(info->inflater);
  }
  stream.status = status;
  return produced;
}

int32_t PkzipUnpack(const std::string& archiveName, const std::string& spec, const std::string& outputSpec,
                    bool makeFolders, bool listing) {
  FsLastError = 0;
  BufferedStream stream;
  if (!stream.OpenRead("", archiveName)) {
    FsLastError = stream.status;
    return 0;
  }
  uint16_t signature = stream.ReadUInt16();
  stream.Seek(0);
  if (signature != kSignaturePK) return -1;
  int32_t found = listing ? ListMembers(stream) : ExtractMembers(stream, spec, outputSpec, makeFolders);
  int32_t status = stream.status;
  stream.Close();
  FsLastError = status;
  return found;
}

}  // namespace qv
