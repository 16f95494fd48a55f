// The PKZIP reader: lists or extracts a standard ZIP archive by walking its
// local file headers from the start of the file. Members stored (method 0),
// deflated (8), Deflate64 (9), bzip2 (12), LZMA (14), Zstandard (93) and xz
// (95) are read, zip64 sizes included, also when encrypted with ZipCrypto or
// WinZip's AES (the password got once per archive); any other method or
// encryption is counted and never written. A member
// whose sizes follow its data (flag bit 3, a data descriptor) takes them
// from the central directory, or, deflated, is read to the end of its
// stream; only when neither can tell does the walk end there.
//
// A member whose name ends in "\" or "/" is a folder: made with makeFolders,
// passed over without. What is written stays below the output spec's folder
// (or the current folder): members whose names begin with "\" or "/", hold
// ":" or have a ".." component are counted and never written, nor are names
// holding control bytes, which no Windows file name can hold (error 123).
// Members made on Unix or macOS get the permission bits of their mode (less
// the umask; never set-user-id, set-group-id or sticky); a symbolic link
// member becomes a link only when its target stays inside that folder, and
// nothing is written through a link that is there.
// Every extracted member is checked against its size and CRC-32. Failures
// are shown in error boxes with the caption "Quorvane", naming the archive
// and the member, control bytes shown in caret notation; nothing goes to the
// console or the log while extracting.
#pragma once

#include <cstdint>
#include <string>

#include "codec/stream_decoder.h"
#include "codec/zhandle.h"
#include "pack/pkzip_decrypt.h"

namespace qv {

struct FileEntry;
class BufferedStream;

// Flags of a member's FileEntry (besides the selected bit a new entry has).
inline constexpr uint8_t kPkzipUnsupported = 2;  // a method not read here, or encryption not read
inline constexpr uint8_t kPkzipDeflated = 4;     // method 8

// The reader's codes in a stream's status, beside the stream's own (an I/O
// code, BufferedStream::kSeekBeforeStart) and zlib's results, which take
// some of the same values: read them only where the reader left them.
inline constexpr int32_t kPkzipBadHeader = -2;    // ReadLocalHeader: a header not beginning with "PK", or cut short
inline constexpr int32_t kPkzipDamagedData = -2;  // ReadEntryData: a member's data no decoder could read (shown)
inline constexpr int32_t kPkzipEntryEnd = 100;    // ReadEntryData: a compressed member is complete

// What in the archive stopped a walk over its members early.
enum class PkzipWalkEnd : uint8_t {
  None,           // nothing: the walk reached the end, or a failure of the stream or of a member's data ended it
  BadHeader,      // a damaged header, or a streamed member whose end could not be found
  SizesNotFound,  // a member keeps its sizes after its data and nothing gives them
};

struct PkzipWalkResult {
  int32_t found = 0;  // -1: no PKZIP archive; else the members found (see PkzipUnpack)
  PkzipWalkEnd end = PkzipWalkEnd::None;
};

// One per member, referenced from the entry's EntryDetails.Tag.
struct PkzipEntryInfo {
  uint16_t flags = 0;          // general purpose flags of the header
  uint16_t method = 0;         // compression method
  uint32_t crc = 0;            // CRC-32 of the header (or of its data descriptor)
  int64_t compressedSize = 0;  // zip64 sizes included
  int64_t uncompressedSize = 0;
  int64_t headerOffset = 0;                // file offset of the member's local header
  int64_t dataOffset = 0;                  // file offset of the member's data
  int32_t descriptorSize = 0;              // bytes of the data descriptor after the data
  bool sizesKnown = true;                  // false until a data descriptor member's sizes are found
  bool zip64 = false;                      // the header has a zip64 extra block (64-bit descriptor sizes)
  PkzipCipher cipher;                      // its encryption, as the header gives it
  PkzipDecryptorPtr decrypt;               // while an encrypted member is being read
  ZHandlePtr inflater;                     // while a deflated member is being read
  std::unique_ptr<StreamDecoder> decoder;  // while a member of another method is being read
};

// Lists (listing set) or extracts the PKZIP archive archiveName. found:
//   -1  the file opened but is no PKZIP archive: it neither begins with "PK"
//       nor has a central directory (an archive behind a prefix, such as a
//       self-extractor's program, is read from its first member on);
//   0+  listing: every member; extracting: the members that matched spec,
//       whether or not they could be written.
// A file that cannot be opened gives 0 with its code in FsLastError (nothing
// shown). After a walk FsLastError is the stream's status (0 at a proper end)
// and end says why the walk stopped early, when it did.
// spec is matched against the member's upper-cased path when it holds a "\",
// else against its name and extension. outputSpec is a TargetName
// destination ("*.*" keeps the member's folders below the current folder,
// "C:\OUT\*.*" puts every member into C:\OUT\); a doubled backslash "\\" in
// it is replaced by the member's folder (C:\OUT\\*.* gives C:\OUT\DOCS\A.TXT).
// makeFolders creates missing folders of the output names.
PkzipWalkResult PkzipUnpack(const std::string& archiveName, const std::string& spec, const std::string& outputSpec,
                            bool makeFolders, bool listing);

// Reads the local header at the stream's position and leaves the position at
// the member's data. None (null) at the end of the members (status 0) or at
// a header not beginning with "PK" or cut short (status kPkzipBadHeader). A member with
// a data descriptor comes with sizesKnown false: the walk finds them in the
// central directory or at the end of the member's deflate stream. nameRead, when given, receives the name read.
FileEntry* ReadLocalHeader(BufferedStream& stream, std::string* nameRead = nullptr);

// Produces up to count bytes of the member's uncompressed data into buffer
// (count 0: the whole uncompressed size) from the stream's position and
// returns how many. status: 0 while more may follow, kPkzipEntryEnd at the
// end of a compressed member, otherwise an I/O code, zlib's result or
// kPkzipDamagedData (the error has been shown).
int32_t ReadEntryData(BufferedStream& stream, FileEntry* entry, void* buffer, int32_t count);

// The member's record (null when the entry has none).
PkzipEntryInfo* PkzipInfoOf(const FileEntry* entry);

// Frees a member's entry: closes its inflate handle, frees its
// PkzipEntryInfo, its details and the entry; clears the reference.
void FreePkzipEntry(FileEntry*& entry);

}  // namespace qv
