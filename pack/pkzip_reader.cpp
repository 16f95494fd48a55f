#include "pack/pkzip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "codec/zhandle.h"
#include "config/error_text.h"
#include "config/path_utils.h"
#include "database/database_file.h"
#include "files/file_list.h"
#include "files/fs.h"
#include "files/listing_format.h"
#include "files/wildcards.h"
#include "pack/buffered_stream.h"
#include "pack/output_folder.h"
#include "pack/pkzip_central.h"
#include "pack/pkzip_names.h"
#include "pack/pkzip_password.h"
#include "pack/zlib_failure.h"
#include "platform/ascii_text.h"
#include "platform/error_codes.h"
#include "shell/console.h"

namespace qv {

namespace {

constexpr uint16_t kSignaturePK = 0x4B50;     // "PK"
constexpr uint16_t kLocalHeaderTag = 0x0403;  // second half of a local header's signature
constexpr uint32_t kDescriptorSignature = 0x08074B50;
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr int32_t kFixedHeaderSize = 30;
constexpr uint16_t kZipStored = 0;
constexpr uint16_t kZipDeflated = 8;
constexpr uint16_t kZipDeflate64 = 9;
constexpr uint16_t kZipBzip2 = 12;
constexpr uint16_t kZipLzma = 14;
constexpr uint16_t kZipZstandard = 93;
constexpr uint16_t kZipXz = 95;
constexpr uint16_t kFlagLzmaEndMarker = 0x0002;
constexpr int32_t kTransferSize = 32000;
constexpr int32_t kMaxPiece = 65535;
constexpr int kHostUnix = 3;  // the high byte of "version made by"
constexpr int kHostMacOs = 19;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixTypeLink = 0120000;
constexpr int64_t kMaxLinkTarget = 4095;  // PATH_MAX less its NUL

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

// No Windows file name holds a control byte.
bool IsUsableName(const std::string& name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// A folder entry: the name ends with its separator.
bool IsFolderName(const std::string& name) { return !name.empty() && name.back() == '\\'; }

// The folder every output name must stay in: the output spec's directory
// part up to its first wildcard component (before a "\\" marker, what
// precedes it), or the current folder. Ends in "\".
std::string DestinationRoot(const std::string& outputSpec) {
  const size_t marker = FolderMarkerAt(outputSpec);
  std::string base = marker != std::string::npos ? outputSpec.substr(0, marker) : PathDirOf(outputSpec);
  size_t wild = base.find_first_of("*?");
  if (wild != std::string::npos) {
    size_t cut = base.find_last_of("\\:", wild);
    base = cut == std::string::npos ? std::string() : base.substr(0, cut + 1);
  }
  std::string root = PathFull(base);
  if (root.empty() || root.back() != '\\') root += '\\';
  return root;
}

// The folders of outputName below root (upper-cased), -1 when it is not
// inside. The root itself counts as inside: a folder entry names it.
int32_t DepthBelow(const std::string& outputName, const std::string& upperRoot) {
  std::string full = UpperAscii(PathFull(outputName));
  if (full.empty() || full.back() != '\\') full += '\\';
  if (full.compare(0, upperRoot.size(), upperRoot) != 0) return -1;
  const auto below = std::count(full.begin() + static_cast<std::ptrdiff_t>(upperRoot.size()), full.end(), '\\');
  return below == 0 ? 0 : static_cast<int32_t>(below) - 1;
}

bool IsInside(const std::string& outputName, const std::string& upperRoot) {
  return DepthBelow(outputName, upperRoot) >= 0;
}

// A link's target, read from a link depth folders below the output folder,
// stays inside it. Only a leading run of ".." climbs: one after a name could
// climb out of what a link of that name leads to.
bool IsLinkInside(const std::string& target, int32_t depth) {
  if (target.empty() || target[0] == '/' || target[0] == '\\' || target.find(':') != std::string::npos) return false;
  if (!IsUsableName(target)) return false;
  int32_t climbs = 0;
  bool named = false;
  size_t start = 0;
  for (;;) {
    const size_t end = target.find_first_of("/\\", start);
    const std::string component = target.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (component == "..") {
      if (named) return false;
      ++climbs;
    } else if (IsParentComponent(component)) {
      return false;  // dots and blanks some host could read as ".."
    } else if (!component.empty() && component != ".") {
      named = true;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return climbs <= depth;
}

// Where a member goes. Unlike UNPACK's BuildOutputName, the destination is not
// cut after its tail is added.
std::string MemberOutputName(const std::string& name, const std::string& upperName, const std::string& outputSpec) {
  const size_t marker = FolderMarkerAt(outputSpec);
  if (marker == std::string::npos) return TargetName(name, outputSpec);
  return TargetName(name, ExpandFolderMarker(outputSpec, marker, upperName));
}

// "X.ZIP, member DOCS\A.TXT", to begin a box about one member.
std::string MemberText(const BufferedStream& stream, const std::string& name) {
  return stream.name + ", member " + PrintableName(Backslashed(name));
}

// The member's compressed bytes, for its decoder. It asks for no more than
// the data the header gives (then for whatever follows, should the stream
// go on), so that the next header stays in the stream's buffer and a small
// member costs no copy of a whole buffer.
DecoderSource MemberSource(BufferedStream& stream, const PkzipEntryInfo& info) {
  BufferedStream* source = &stream;
  PkzipDecryptor* decryptor = info.decrypt.get();
  const int64_t dataEnd =
      info.compressedSize > INT64_MAX - info.dataOffset ? INT64_MAX : info.dataOffset + info.compressedSize;
  return [source, decryptor, dataEnd](uint8_t* buffer, uint32_t& count) -> int32_t {
    uint32_t room = std::min<uint32_t>(count, kMaxPiece);
    const int64_t left = dataEnd - source->position;
    if (left > 0 && left < room) room = static_cast<uint32_t>(left);
    count = ReadMemberBytes(*source, decryptor, buffer, static_cast<uint16_t>(room));
    return source->status;
  };
}

// An inflate handle that reads the member's compressed data from the stream;
// expected: the member's size, -1 when it is not known.
int32_t OpenInflater(BufferedStream& stream, PkzipEntryInfo& info, int64_t expected) {
  auto fill = [source = MemberSource(stream, info)](ZHandle& handle) -> int32_t {
    uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(handle.count), kZBufferSize);
    const int32_t result = source(handle.buffer, count);
    handle.count = static_cast<int32_t>(count);
    return result;
  };
  return InflateOpen(info.inflater, fill, kZRawInflate, expected);
}

// The methods read through a StreamDecoder.
bool HasStreamDecoder(uint16_t method) {
  return method == kZipDeflate64 || method == kZipBzip2 || method == kZipLzma || method == kZipZstandard ||
         method == kZipXz;
}

// The decoder of a member of one of those methods; null when it cannot be
// made (no memory).
std::unique_ptr<StreamDecoder> OpenMemberDecoder(BufferedStream& stream, const PkzipEntryInfo& info) {
  DecoderSource source = MemberSource(stream, info);
  switch (info.method) {
    case kZipDeflate64: return OpenDeflate64Decoder(std::move(source));
    case kZipBzip2: return OpenBzip2Decoder(std::move(source));
    case kZipLzma:
      return OpenLzmaDecoder(std::move(source),
                             info.sizesKnown ? static_cast<uint64_t>(info.uncompressedSize) : UINT64_MAX,
                             info.flags & kFlagLzmaEndMarker);
    case kZipZstandard: return OpenZstdDecoder(std::move(source));
    case kZipXz: return OpenXzDecoder(std::move(source));
    default: return nullptr;
  }
}

// The walk over the local headers, in file order, shared by listing and
// extracting.
struct Walk {
  explicit Walk(BufferedStream& s) : stream(s), scratch(new uint8_t[kTransferSize]), password(PrintableName(s.name)) {}
  BufferedStream& stream;
  std::unique_ptr<uint8_t[]> scratch;  // transfer buffer, also for reading a member to its end
  PkzipCentralDirectory central;
  std::string nameRead;      // of the last header read
  int32_t read = 0;          // headers read
  int64_t headerOffset = 0;  // of the header being read
  bool shown = false;        // why the walk ended has been shown
  PkzipWalkEnd end = PkzipWalkEnd::None;
  ArchivePassword password;  // of the encrypted members, cleared with the walk
};

// Bytes of the data descriptor at the end of the member's data, by which of
// its forms (with or without signature, 32- or 64-bit sizes) gives the
// member's sizes, and the CRC-32 it holds; -1 when none does.
int32_t ReadDescriptor(BufferedStream& stream, const PkzipEntryInfo& info, uint32_t& crc) {
  if (info.compressedSize > INT64_MAX - info.dataOffset) return -1;
  if (!stream.Seek(info.dataOffset + info.compressedSize)) return -1;
  std::string bytes(24, '\0');
  bytes.resize(stream.Read(bytes.data(), static_cast<uint16_t>(bytes.size())));
  const bool signature = PkzipLe(bytes, 0, 4) == kDescriptorSignature;
  for (int32_t start : {signature ? 4 : 0, 0}) {
    for (bool wide : {info.zip64, !info.zip64}) {
      const int width = wide ? 8 : 4;
      const int32_t size = start + 4 + 2 * width;
      if (static_cast<int32_t>(bytes.size()) < size) continue;
      if (PkzipLe(bytes, start + 4, width) == static_cast<uint64_t>(info.compressedSize) &&
          PkzipLe(bytes, start + 4 + width, width) == static_cast<uint64_t>(info.uncompressedSize)) {
        crc = static_cast<uint32_t>(PkzipLe(bytes, start, 4));
        return size;
      }
    }
  }
  return -1;
}

// A descriptor that does not give the directory's sizes: none when a header
// follows the data at once, else its usual form.
int32_t GuessDescriptorSize(BufferedStream& stream, const PkzipEntryInfo& info) {
  stream.Seek(info.dataOffset + info.compressedSize);
  const uint32_t next = stream.ReadUInt32();
  if (next == kLocalHeaderSignature || next == kCentralHeaderSignature) return 0;
  return info.zip64 ? 24 : 16;
}

// Reads a deflated member to the end of its stream: its sizes, then its
// data descriptor for the CRC-32. False when the data is damaged (shown).
bool MeasureDeflated(Walk& walk, PkzipEntryInfo& info) {
  BufferedStream& stream = walk.stream;
  if (!stream.Seek(info.dataOffset) && stream.status != 0) return false;
  int32_t result = OpenInflater(stream, info, -1);
  int64_t produced = 0;
  while (result == Z_OK) {
    uint32_t got = 0;
    result = InflateRead(info.inflater.get(), walk.scratch.get(), kTransferSize, got);
    produced += got;
    if (got == 0 && result == Z_OK) result = Z_BUF_ERROR;
  }
  if (result != Z_STREAM_END) {
    if (result == kZCallbackFailed) {
      walk.shown = true;  // the stream has shown its read failure
    } else {
      stream.ShowMessage(ZFailureText(result, info.inflater.get(), stream.name, MemberText(stream, walk.nameRead)));
      walk.shown = true;
    }
    if (info.inflater != nullptr) InflateClose(info.inflater);
    if (stream.status == 0) walk.end = PkzipWalkEnd::BadHeader;
    return false;
  }
  info.compressedSize = static_cast<int64_t>(InflateTotalIn(*info.inflater));
  info.uncompressedSize = produced;
  InflateClose(info.inflater);
  stream.status = 0;
  info.descriptorSize = ReadDescriptor(stream, info, info.crc);
  if (info.descriptorSize < 0) {
    walk.end = PkzipWalkEnd::BadHeader;
    stream.ShowMessage(MemberText(stream, walk.nameRead) +
                       ": its data descriptor does not give the sizes of its data; it and the members after it "
                       "were not read");
    walk.shown = true;
    return false;
  }
  return true;
}

// Settles the sizes of a member whose header does not give them: from the
// central directory, else, deflated, from the end of its stream. False when
// the walk ends here.
bool FindMemberSizes(Walk& walk, PkzipEntryInfo& info) {
  BufferedStream& stream = walk.stream;
  if (!walk.central.read) ReadCentralDirectory(stream, walk.central);
  if (stream.status != 0) {
    walk.shown = true;  // a read failure, shown by the stream
    return false;
  }
  if (const PkzipCentralRecord* record = FindCentralRecord(walk.central, info.headerOffset)) {
    info.compressedSize = record->compressedSize;
    info.uncompressedSize = record->uncompressedSize;
    info.crc = record->crc;
    if (info.flags & kPkzipFlagDataDescriptor) {
      uint32_t crc = 0;
      info.descriptorSize = ReadDescriptor(stream, info, crc);
      if (info.descriptorSize < 0) info.descriptorSize = GuessDescriptorSize(stream, info);
      stream.status = 0;
    }
    info.sizesKnown = true;
    return true;
  }
  if (info.method == kZipDeflated && !(info.flags & kPkzipFlagEncrypted)) {
    if (!MeasureDeflated(walk, info)) return false;
    info.sizesKnown = true;
    return true;
  }
  walk.end = PkzipWalkEnd::SizesNotFound;
  return false;
}

// The next member's entry, its sizes known; none at the end of the walk
// (see its end and the stream's status).
FileEntry* NextMember(Walk& walk) {
  walk.headerOffset = walk.stream.position;
  FileEntry* entry = ReadLocalHeader(walk.stream, &walk.nameRead);
  if (entry == nullptr) {
    if (walk.stream.status == kPkzipBadHeader) {
      walk.end = PkzipWalkEnd::BadHeader;
    } else if (walk.stream.status != 0) {
      walk.shown = true;
    }
    return nullptr;
  }
  ++walk.read;
  PkzipEntryInfo& info = *PkzipInfoOf(entry);
  if (!info.sizesKnown) {
    if (!FindMemberSizes(walk, info)) {
      FreePkzipEntry(entry);
      return nullptr;
    }
    entry->Details()->Size = static_cast<uint64_t>(info.uncompressedSize);
  }
  return entry;
}

// Moves to the header after the member; false when the walk ends there
// (an offset no file can have counts as a damaged header).
bool SeekNextHeader(Walk& walk, const PkzipEntryInfo& info) {
  const int64_t dataEnd = info.dataOffset + info.descriptorSize;
  if (info.compressedSize > INT64_MAX - dataEnd) {
    walk.end = PkzipWalkEnd::BadHeader;
    walk.headerOffset = INT64_MAX;
    return false;
  }
  walk.headerOffset = dataEnd + info.compressedSize;
  walk.stream.Seek(walk.headerOffset);
  if (walk.stream.status != 0) {
    walk.shown = true;
    return false;
  }
  return true;
}

// One box when the walk stopped early at a member it could not read.
void ShowEarlyEnd(Walk& walk) {
  BufferedStream& stream = walk.stream;
  if (walk.shown) return;
  const std::string member = "member " + std::to_string(walk.read + (walk.end == PkzipWalkEnd::BadHeader ? 1 : 0));
  if (walk.end == PkzipWalkEnd::SizesNotFound) {
    stream.ShowMessage(stream.name + ": " + member + " (" + PrintableName(Backslashed(walk.nameRead)) +
                       ") keeps its sizes after its data and no central directory gives them; it and the members "
                       "after it were not read");
  } else if (walk.end == PkzipWalkEnd::BadHeader) {
    stream.ShowMessage(stream.name + ": damaged header at " + member + " (offset " + std::to_string(walk.headerOffset) +
                       "); it and the members after it were not read");
  }
}

struct SkipCounts {
  int32_t unsupported = 0;
  int32_t unsafe = 0;
  int32_t unusable = 0;
  int32_t noPassword = 0;
  int32_t wrongPassword = 0;
  std::string first;
  std::string methods;  // the unread methods met, by name
};

// A method not read here, as the box names it.
std::string MethodName(uint16_t method) {
  switch (method) {
    case 1: return "shrink";
    case 2:
    case 3:
    case 4:
    case 5: return "reduce";
    case 6: return "implode";
    case 98: return "PPMd";
    default: return "method " + std::to_string(method);
  }
}

// Adds the member's method to the list when it is one not read here.
void NoteMethod(SkipCounts& skipped, const PkzipEntryInfo& info) {
  if (info.method == kZipStored || info.method == kZipDeflated || HasStreamDecoder(info.method)) return;
  const std::string name = MethodName(info.method);
  if (("; " + skipped.methods + "; ").find("; " + name + "; ") != std::string::npos) return;
  skipped.methods += (skipped.methods.empty() ? "" : "; ") + name;
}

std::string SkippedText(const std::string& archive, const SkipCounts& skipped, const ArchivePassword& password) {
  int32_t total = skipped.unsupported + skipped.unsafe + skipped.unusable + skipped.noPassword + skipped.wrongPassword;
  std::string text =
      archive + ": " + std::to_string(total) + (total == 1 ? " member was" : " members were") + " not written (";
  std::string parts;
  auto add = [&parts](int32_t count, const std::string& what) {
    if (count == 0) return;
    if (!parts.empty()) parts += ", ";
    parts += std::to_string(count) + " " + what;
  };
  add(skipped.unsupported, "compressed with an unsupported method" +
                               (skipped.methods.empty() ? std::string() : " (" + skipped.methods + ")") +
                               " or encryption");
  add(skipped.noPassword, "encrypted, " + password.Missing());
  add(skipped.wrongPassword, "encrypted, the password given does not open them");
  add(skipped.unsafe, "with a name leading outside the output folder");
  add(skipped.unusable, "with a name no file can have (error " + std::to_string(kErrorInvalidName) + ")");
  return text + parts + "), the first: " + PrintableName(skipped.first);
}

// Time, Unix mode and close of a member's output file. One that fails may
// have lost what was written: a box names the file, as for a failed write,
// with the first failure's code.
void FinishOutputFile(BufferedStream& stream, FsHandle out, int64_t fileTime, uint32_t unixMode,
                      const std::string& outputName) {
  int32_t code = FsSetWriteTime(out, fileTime) ? 0 : FsLastError;
  if (unixMode != 0 && !FsSetPermissions(out, unixMode) && code == 0) code = FsLastError;
  if (!FsClose(out) && code == 0) code = FsLastError;
  if (code != 0) stream.ShowMessage(ErrorText(code, outputName));
}

// An encrypted member's output is kept only when it is whole and checked: a
// wrong password or damaged data leaves none. A failure of its data is no
// fault of the archive's structure and does not end the walk; a read failure
// of the archive does (it has been shown, as has a failed write).
void EndDecryptedMember(BufferedStream& stream, FileEntry* entry, const std::string& name, FsHandle out,
                        const std::string& outputName, uint32_t unixMode, uint32_t crc, int64_t written,
                        bool writeFailed, uint8_t* transfer) {
  const PkzipEntryInfo& info = *PkzipInfoOf(entry);
  PkzipDecryptor& decryptor = *info.decrypt;
  const bool decoded = stream.status == 0;
  bool authentic = false;
  if (stream.readIndex != BufferedStream::kReadFailed) {
    stream.status = 0;
    authentic = decryptor.Finish(stream, transfer, static_cast<uint16_t>(kTransferSize));
  }
  const bool checked = decoded && written == info.uncompressedSize && (!decryptor.KeepsCrc() || crc == info.crc);
  if (authentic && checked && !writeFailed) {
    FinishOutputFile(stream, out, entry->Details()->LastWriteTime, unixMode, outputName);
    return;
  }
  FsClose(out);
  if (!FsErase("", outputName)) stream.ShowMessage(ErrorText(FsLastError, outputName));
  if (writeFailed || stream.status != 0) return;
  std::string why;
  if (!decryptor.IsAes()) {
    why = "wrong password or damaged data";
  } else if (!authentic) {
    why = "damaged: its authentication code does not match its data";
  } else {
    why = "damaged: the output does not match its CRC-32 or size";
  }
  stream.ShowMessage(MemberText(stream, name) + ": " + why + "; " + PrintableName(outputName) + " was not kept");
}

// Writes one member to outputName. False when the output file cannot be
// created, which ends the extraction.
bool ExtractMember(BufferedStream& stream, FileEntry* entry, const std::string& name, const std::string& outputName,
                   bool makeFolders, uint32_t unixMode, uint8_t* transfer) {
  PkzipEntryInfo& info = *PkzipInfoOf(entry);
  FsHandle out = kFsInvalidHandle;
  const bool opened =
      WithFolderMade(outputName, makeFolders, [&] { return FsOpen(out, "", outputName, FsMode::Write); });
  if (!opened) {
    stream.ShowMessage(CreateErrorText(FsLastError, outputName, makeFolders));
    return false;
  }
  bool reported = false;
  uint32_t crc = 0;
  int64_t written = 0;
  PkzipDecryptor* decryptor = info.decrypt.get();
  stream.Seek(decryptor != nullptr ? decryptor->DataBegin() : info.dataOffset);
  if (stream.status != 0) {
    reported = true;  // the stream has shown its failure
  } else {
    int64_t remaining = info.uncompressedSize;
    int32_t got = 0;
    do {
      int32_t count = static_cast<int32_t>(std::min<int64_t>(remaining, kTransferSize));
      got = ReadEntryData(stream, entry, transfer, count);
      if (got > 0) {
        crc = Crc32(crc, transfer, static_cast<size_t>(got));
        uint16_t done = 0;
        if (!FsWrite(out, transfer, static_cast<uint16_t>(got), done)) {
          stream.ShowMessage(ErrorText(FsLastError, outputName));
          reported = true;
          got = 0;
        }
      }
      remaining -= got;
      written += got;
    } while (got != 0 && remaining != 0 && stream.status == 0);
    if (stream.status == kPkzipEntryEnd) stream.status = 0;
    if (stream.status != 0) reported = true;  // ReadEntryData has shown it
  }
  if (decryptor != nullptr) {
    const bool writeFailed = reported && stream.status == 0;
    EndDecryptedMember(stream, entry, name, out, outputName, unixMode, crc, written, writeFailed, transfer);
    return true;
  }
  if (!reported && (crc != info.crc || written != info.uncompressedSize)) {
    std::string text;
    if (crc != info.crc)
      text = "CRC error: " + PrintableName(outputName) + " does not match its CRC-32 in " + stream.name;
    if (written != info.uncompressedSize) {
      text += (text.empty() ? "Size error: " + PrintableName(outputName) : std::string(";")) + " has " +
              std::to_string(written) + " bytes where " + MemberText(stream, name) + " has " +
              std::to_string(info.uncompressedSize);
    }
    stream.ShowMessage(text);
  }
  FinishOutputFile(stream, out, entry->Details()->LastWriteTime, unixMode, outputName);
  return true;
}

// The Unix mode the member's directory entry holds (made on Unix or macOS);
// 0 when it holds none.
uint32_t UnixModeOf(const PkzipCentralDirectory& central, const PkzipEntryInfo& info) {
  const PkzipCentralRecord* record = FindCentralRecord(central, info.headerOffset);
  if (record == nullptr) return 0;
  const int host = record->madeBy >> 8;
  if (host != kHostUnix && host != kHostMacOs) return 0;
  return record->externalAttributes >> 16;
}

bool IsLinkMode(uint32_t unixMode) { return (unixMode & kUnixTypeMask) == kUnixTypeLink; }

// A symbolic link member: its data is the target. Made only when the
// target stays inside the output folder (depth folders up); refused with a
// box that names it otherwise.
void ExtractLink(BufferedStream& stream, FileEntry* entry, const std::string& name, const std::string& outputName,
                 int32_t depth, bool makeFolders) {
  PkzipEntryInfo& info = *PkzipInfoOf(entry);
  std::string target(static_cast<size_t>(std::min<int64_t>(info.uncompressedSize, kMaxLinkTarget)), '\0');
  stream.Seek(info.dataOffset);
  if (stream.status != 0) return;  // the stream has shown its failure
  const int32_t got =
      target.empty() ? 0 : ReadEntryData(stream, entry, target.data(), static_cast<int32_t>(target.size()));
  if (stream.status == kPkzipEntryEnd) stream.status = 0;
  if (stream.status != 0) return;  // ReadEntryData has shown it
  target.resize(static_cast<size_t>(got));
  if (info.uncompressedSize > kMaxLinkTarget || Crc32(0, target.data(), target.size()) != info.crc) {
    stream.ShowMessage(MemberText(stream, name) + ": the symbolic link's target is damaged; it was not made");
    return;
  }
  if (!IsLinkInside(target, depth)) {
    stream.ShowMessage(MemberText(stream, name) + ": the symbolic link to " + PrintableName(target) +
                       " leads outside the output folder; it was not made");
    return;
  }
  target = Slashed(target);
  const bool made = WithFolderMade(outputName, makeFolders, [&] { return FsMakeLink(outputName, target); });
  if (!made) stream.ShowMessage(ErrorText(FsLastError, outputName));
}

// A folder member: its folder is made when folders are made, with a box when
// that fails.
void ExtractFolder(BufferedStream& stream, const std::string& name, const std::string& outputName, bool makeFolders) {
  if (!makeFolders) return;
  const std::string folder = PathDirOf(outputName);
  if (!FsMakePath(folder)) {
    stream.ShowMessage(MemberText(stream, name) + ": the folder cannot be made: " + ErrorText(FsLastError, folder));
  }
}

// Opens an encrypted member's decryption, asking for the password when it
// is the first; a plain member needs none.
PkzipDecryptor::Opened OpenDecryption(Walk& walk, PkzipEntryInfo& info, const std::string& name) {
  if (info.cipher.kind == PkzipCipherKind::None) return PkzipDecryptor::Opened::Yes;
  return PkzipDecryptor::Open(walk.stream, info.cipher, info.dataOffset, info.compressedSize, walk.password,
                              PrintableName(name), info.decrypt);
}

int32_t ListMembers(Walk& walk) {
  BufferedStream& stream = walk.stream;
  FileEntry* list = nullptr;
  FileEntry** tail = &list;
  walk.headerOffset = stream.position;
  while (FileEntry* entry = NextMember(walk)) {
    *tail = entry;
    tail = &entry->Next;
    if (!SeekNextHeader(walk, *PkzipInfoOf(entry))) break;
  }
  ShowEarlyEnd(walk);
  int32_t found = 0;
  while (list != nullptr) {
    FileEntry* entry = list;
    list = entry->Next;
    entry->Next = nullptr;
    ++found;
    const std::string name = std::string(entry->Name());
    const bool hasFolder = name.find('/') != std::string::npos;
    // The line shows the name with its control bytes escaped.
    FileEntry* shown = NewFileEntry(PrintableName(Backslashed(name)));
    EntryDetails& details = AttachDetails(shown);
    details.LastWriteTime = entry->Details()->LastWriteTime;
    details.Size = entry->Details()->Size;
    ConsoleWriteLine(FormatEntryLine(shown, kPkzipFields | kFieldFullSize | (hasFolder ? kFieldDirectory : 0)));
    RemoveFirstEntry(shown);
    FreePkzipEntry(entry);
  }
  return found;
}

int32_t ExtractMembers(Walk& walk, const std::string& spec, const std::string& outputSpec, bool makeFolders) {
  BufferedStream& stream = walk.stream;
  const bool specHasFolder = spec.find('\\') != std::string::npos;
  const std::string root = DestinationRoot(outputSpec);
  const std::string upperRoot = UpperAscii(root);
  // Modes and links are in the central directory only.
  if (!walk.central.read) {
    const int64_t start = stream.position;
    ReadCentralDirectory(stream, walk.central);
    if (stream.status != 0 || !stream.Seek(start)) {
      walk.shown = true;  // a read failure, shown by the stream
      return 0;
    }
  }
  SkipCounts skipped;
  int32_t found = 0;
  bool ended = false;
  walk.headerOffset = stream.position;
  while (FileEntry* entry = NextMember(walk)) {
    PkzipEntryInfo& info = *PkzipInfoOf(entry);
    std::string name = Backslashed(std::string(entry->Name()));
    std::string upperName = PathTrimUpper(name);
    bool matches = specHasFolder ? MatchName(spec, upperName) : MatchName(spec, PathNameExtOf(upperName));
    if (matches) {
      ++found;
      std::string outputName = MemberOutputName(name, upperName, outputSpec);
      int32_t* skip = nullptr;
      if (!IsUsableName(name)) {
        skip = &skipped.unusable;
      } else if (!IsSafeMemberName(name) || !IsInside(outputName, upperRoot)) {
        skip = &skipped.unsafe;
      } else if (const std::string link = FsLinkBelow(root, outputName); !link.empty()) {
        stream.ShowMessage(MemberText(stream, name) + ": its path runs through the symbolic link " +
                           PrintableName(link) + "; it was not written");
      } else if (IsFolderName(name)) {
        ExtractFolder(stream, name, outputName, makeFolders);
      } else if (entry->Flags & kPkzipUnsupported) {
        skip = &skipped.unsupported;
        NoteMethod(skipped, info);
      } else if (const uint32_t mode = UnixModeOf(walk.central, info); IsLinkMode(mode)) {
        ExtractLink(stream, entry, name, outputName, DepthBelow(outputName, upperRoot), makeFolders);
      } else {
        switch (OpenDecryption(walk, info, name)) {
          case PkzipDecryptor::Opened::Yes:
            ended = !ExtractMember(stream, entry, name, outputName, makeFolders, mode, walk.scratch.get());
            break;
          case PkzipDecryptor::Opened::NoPassword: skip = &skipped.noPassword; break;
          case PkzipDecryptor::Opened::WrongPassword: skip = &skipped.wrongPassword; break;
          case PkzipDecryptor::Opened::Damaged:
            stream.ShowMessage(MemberText(stream, name) + ": damaged: too short for its encryption; not written");
            break;
          case PkzipDecryptor::Opened::Unreadable: break;  // the stream has shown it; the walk ends
        }
      }
      if (skip != nullptr) {
        ++*skip;
        if (skipped.first.empty()) skipped.first = name;
      }
    }
    // A member whose data could not be read ends the walk; that was shown.
    const bool failed = ended || stream.status != 0;
    if (failed) walk.shown = true;
    const bool next = !failed && SeekNextHeader(walk, info);
    FreePkzipEntry(entry);
    if (!next) break;
  }
  ShowEarlyEnd(walk);
  if (!skipped.first.empty()) stream.ShowMessage(SkippedText(stream.name, skipped, walk.password));
  return found;
}

// ReadEntryData for the methods of a StreamDecoder.
int32_t ReadDecoded(BufferedStream& stream, const FileEntry& entry, uint8_t* out, int32_t count) {
  PkzipEntryInfo& info = *PkzipInfoOf(&entry);
  const std::string member = MemberText(stream, std::string(entry.Name()));
  if (info.decoder == nullptr) {
    info.decoder = OpenMemberDecoder(stream, info);
    if (info.decoder == nullptr) {
      stream.ShowMessage(member + ": not enough memory to expand it");
      stream.status = kPkzipDamagedData;
      return 0;
    }
  }
  int32_t produced = 0;
  DecodeResult result = DecodeResult::More;
  while (produced < count && result == DecodeResult::More) {
    uint32_t got = 0;
    result = info.decoder->Read(out + produced, static_cast<uint32_t>(std::min(count - produced, kMaxPiece)), got);
    produced += static_cast<int32_t>(got);
    if (got == 0 && result == DecodeResult::More) break;
  }
  if (result == DecodeResult::More) {
    stream.status = 0;
    return produced;
  }
  if (result == DecodeResult::End) {
    stream.status = kPkzipEntryEnd;
  } else {
    stream.ShowMessage(DecodeFailureText(result, *info.decoder, stream.name, member));
    // The stream's own failure keeps its code; damaged data has none.
    stream.status = result == DecodeResult::SourceFailed && info.decoder->sourceResult != 0 ? info.decoder->sourceResult
                                                                                            : kPkzipDamagedData;
  }
  info.decoder.reset();
  return produced;
}

// Places the stream at the first local header: the file's start, or, behind
// a prefix (a self-extractor's program, a script), the first member its
// central directory names. False for a file that is no PKZIP archive.
bool FindFirstHeader(Walk& walk) {
  BufferedStream& stream = walk.stream;
  std::string start(kDatabaseHeaderWordSize, '\0');
  start.resize(stream.Read(start.data(), static_cast<uint16_t>(start.size())));
  stream.Seek(0);
  if (PkzipLe(start, 0, 2) == kSignaturePK) return true;
  // A pack file may end with a stored archive: its own header says what it is.
  if (IsDatabaseHeaderWord(start)) return false;
  ReadCentralDirectory(stream, walk.central);
  if (stream.status != 0 || walk.central.records.empty()) return false;
  return stream.Seek(walk.central.records.front().headerOffset);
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
    info->decoder.reset();
    delete info;  // the decryptor's keys are cleared with it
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
  int64_t compressedSize = stream.ReadUInt32();
  int64_t uncompressedSize = stream.ReadUInt32();
  int32_t nameLength = stream.ReadUInt16();
  int32_t extraLength = stream.ReadUInt16();
  if (stream.status != 0) return nullptr;
  // A header cut short by the end of the file is a damaged one.
  if (stream.position != start + kFixedHeaderSize) {
    stream.status = kPkzipBadHeader;
    return nullptr;
  }
  int32_t nameRest = 0;
  if (nameLength > static_cast<int32_t>(kShortStringMax)) {
    nameRest = nameLength - static_cast<int32_t>(kShortStringMax);
    nameLength = static_cast<int32_t>(kShortStringMax);
  }
  std::string field(static_cast<size_t>(nameLength), '\0');
  field.resize(nameLength == 0 ? 0 : stream.Read(field.data(), static_cast<uint16_t>(nameLength)));
  if (nameRead != nullptr) *nameRead = PkzipMemberName(field, flags, {});
  if (stream.status != 0) return nullptr;
  const int64_t dataOffset = start + kFixedHeaderSize + nameLength + nameRest + extraLength;
  std::string extra;
  if (extraLength > 0 && stream.Seek(dataOffset - extraLength)) {
    extra.resize(static_cast<size_t>(extraLength));
    extra.resize(stream.Read(extra.data(), static_cast<uint16_t>(extraLength)));
  }
  if (stream.status != 0) return nullptr;
  stream.Seek(dataOffset);
  if (stream.status != 0) return nullptr;
  const std::string name = PkzipMemberName(field, flags, extra);
  if (nameRead != nullptr) *nameRead = name;

  FileEntry* entry = NewFileEntry(name);
  EntryDetails& details = AttachDetails(entry);
  details.CreationTime = FsDosTime(dosTime);
  details.LastWriteTime = details.CreationTime;
  auto* info = new PkzipEntryInfo;
  info->flags = flags;
  info->crc = crc;
  std::string zip64Block;
  info->zip64 = FindExtraBlock(extra, kZip64ExtraId, zip64Block);
  // Sizes that are not in the header are found by the walk.
  info->sizesKnown =
      ApplyZip64Sizes(extra, true, uncompressedSize, compressedSize) && !(flags & kPkzipFlagDataDescriptor);
  info->compressedSize = compressedSize;
  info->uncompressedSize = uncompressedSize;
  info->headerOffset = start;
  info->dataOffset = dataOffset;
  details.Size = static_cast<uint64_t>(uncompressedSize);
  details.Tag = info;
  const bool readable = ReadPkzipCipher(flags, method, crc, dosTime, extra, info->cipher);
  info->method = method;
  if (method == kZipDeflated) entry->Flags = kPkzipDeflated;
  if ((method != kZipStored && method != kZipDeflated && !HasStreamDecoder(method)) || !readable) {
    entry->Flags = kPkzipUnsupported;
  }
  return entry;
}

int32_t ReadEntryData(BufferedStream& stream, FileEntry* entry, void* buffer, int32_t count) {
  stream.status = 0;
  PkzipEntryInfo* info = PkzipInfoOf(entry);
  if (info == nullptr || (entry->Flags & kPkzipUnsupported)) return 0;
  if (count <= 0 || count > info->uncompressedSize) {
    count = static_cast<int32_t>(std::min<int64_t>(info->uncompressedSize, INT32_MAX));
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t produced = 0;

  if (info->method == kZipStored) {
    while (produced < count) {
      uint16_t got = ReadMemberBytes(stream, info->decrypt.get(), out + produced,
                                     static_cast<uint16_t>(std::min(count - produced, kMaxPiece)));
      produced += got;
      if (got == 0 || stream.status != 0) break;
    }
    return produced;
  }
  if (info->method != kZipDeflated) return ReadDecoded(stream, *entry, out, count);

  if (info->inflater == nullptr) {
    int32_t opened = OpenInflater(stream, *info, info->uncompressedSize);
    if (opened != Z_OK) {
      stream.ShowMessage(ErrorText(opened, stream.name));
      stream.status = opened;
      return 0;
    }
  }
  int32_t result = Z_OK;
  while (produced < count) {
    uint32_t got = 0;
    result = InflateRead(info->inflater.get(), out + produced,
                         static_cast<uint32_t>(std::min(count - produced, kMaxPiece)), got);
    produced += static_cast<int32_t>(got);
    if (got == 0 || result != Z_OK) break;
  }
  int32_t status = 0;
  if (result == Z_STREAM_END) {
    int32_t closed = InflateClose(info->inflater);
    if (closed != Z_OK) {
      stream.ShowMessage(ErrorText(closed, stream.name));
      status = closed;
    } else {
      status = kPkzipEntryEnd;
    }
  } else {
    status = result == Z_OK ? info->inflater->callbackResult : result;
    const std::string text =
        ZFailureText(status, info->inflater.get(), stream.name, MemberText(stream, std::string(entry->Name())));
    if (!text.empty()) stream.ShowMessage(text);
    // Only zlib's message speaks with no code: the data is damaged.
    if (status == Z_OK && !text.empty()) status = kPkzipDamagedData;
    if (status != Z_OK) InflateClose(info->inflater);
  }
  stream.status = status;
  return produced;
}

PkzipWalkResult PkzipUnpack(const std::string& archiveName, const std::string& spec, const std::string& outputSpec,
                            bool makeFolders, bool listing) {
  FsLastError = 0;
  BufferedStream stream;
  if (!stream.OpenRead("", archiveName)) {
    FsLastError = stream.status;
    return {};
  }
  Walk walk(stream);
  if (!FindFirstHeader(walk)) return {.found = -1};
  PkzipWalkResult result;
  result.found = listing ? ListMembers(walk) : ExtractMembers(walk, spec, outputSpec, makeFolders);
  result.end = walk.end;
  const int32_t status = stream.status;
  stream.Close();
  FsLastError = status;
  return result;
}

}  // namespace qv
