/*
 * Finds an archive's central directory from the records at the end of the file and turns it into a
 * vector sorted by local header offset, which FindCentralRecord searches by bisection.
 * FindDirectory gives where the directory is recorded to lie and where the records after it begin
 * in the file; ReadCentralDirectory compares the two to allow for a prefix, then walks the headers
 * and has ApplyZip64Sizes widen their sizes. PkzipLe yields 0 for bytes that are not there, so a
 * read cut off before a signature fails the test for it.
 */
#include "pack/pkzip_central.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "pack/buffered_stream.h"

namespace qv {

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;       // end of central directory
constexpr uint32_t kZip64EndSignature = 0x06064B50;  // zip64 end of central directory
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr int64_t kEndSize = 22;
constexpr int64_t kZip64LocatorSize = 20;
constexpr int64_t kZip64EndSize = 56;
constexpr int64_t kCentralHeaderSize = 46;
constexpr int64_t kMaxComment = 0xFFFF;
constexpr uint16_t kCount16Unknown = 0xFFFF;

// count bytes from offset; fewer when the file ends first.
std::string ReadBytesAt(BufferedStream& stream, int64_t offset, int64_t count) {
  std::string bytes;
  if (!stream.Seek(offset)) return bytes;
  bytes.resize(static_cast<size_t>(count));
  size_t got = 0;
  while (got < bytes.size() && stream.status == 0) {
    // Read takes a 16-bit count, so the longest tail, 65,557 bytes, is asked for as 65,535 and
    // then 22.
    uint16_t piece = static_cast<uint16_t>(std::min<size_t>(bytes.size() - got, 0xFFFF));
    uint16_t n = stream.Read(bytes.data() + got, piece);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

struct DirectoryPlace {
  int64_t start = 0;  // as recorded
  int64_t size = 0;
  int64_t end = 0;  // where the records that follow it begin in the file
};

// Where the directory is by the end records; false when they are not found.
bool FindDirectory(BufferedStream& stream, DirectoryPlace& place) {
  const int64_t fileSize = stream.StreamSize();
  if (fileSize < kEndSize) return false;
  const int64_t tailStart = std::max<int64_t>(0, fileSize - kEndSize - kMaxComment);
  const std::string tail = ReadBytesAt(stream, tailStart, fileSize - tailStart);
  if (tail.size() < kEndSize) return false;
  // The last record whose comment reaches no further than the file.
  int64_t at = static_cast<int64_t>(tail.size()) - kEndSize;
  // Scanned backwards, since the record is followed by its comment: a 10-byte comment puts it at
  // tail.size() - 32, where at + 22 + 10 just equals the size. A signature met by chance whose
  // comment would run past the end is passed over.
  for (; at >= 0; --at) {
    if (PkzipLe(tail, at, 4) == kEndSignature &&
        at + kEndSize + static_cast<int64_t>(PkzipLe(tail, at + 20, 2)) <= static_cast<int64_t>(tail.size())) {
      break;
    }
  }
  if (at < 0) return false;
  const int64_t endRecord = tailStart + at;
  uint64_t entries = PkzipLe(tail, at + 10, 2);
  place.size = static_cast<int64_t>(PkzipLe(tail, at + 12, 4));
  place.start = static_cast<int64_t>(PkzipLe(tail, at + 16, 4));
  place.end = endRecord;
  // One field at its limit is enough to look for the zip64 records. The entry count serves only
  // for this test; the walk over the headers is bounded by size.
  if (entries != kCount16Unknown && place.size != kPkzipSize32Unknown && place.start != kPkzipSize32Unknown) {
    return true;
  }
  // Zip64: the locator just before the end record names the zip64 end record,
  // which normally sits right before the locator.
  // Without them (Info-ZIP's streamed zip64 output) the directory ends where
  // the end record begins.
  if (place.start == kPkzipSize32Unknown && place.size != kPkzipSize32Unknown) place.start = endRecord - place.size;
  if (endRecord < kZip64LocatorSize + kZip64EndSize) return true;
  const std::string locator = ReadBytesAt(stream, endRecord - kZip64LocatorSize, kZip64LocatorSize);
  if (PkzipLe(locator, 0, 4) != kZip64LocatorSignature) return true;
  const uint64_t recorded = PkzipLe(locator, 8, 8);
  // The recorded offset is out by the prefix when one was added, so the place right before the
  // locator is tried next: with the end record at 10,000, the locator is at 9,980 and the zip64
  // end record at 9,924.
  for (uint64_t offset : {recorded, static_cast<uint64_t>(endRecord - kZip64LocatorSize - kZip64EndSize)}) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) continue;
    const std::string end64 = ReadBytesAt(stream, static_cast<int64_t>(offset), kZip64EndSize);
    if (PkzipLe(end64, 0, 4) != kZip64EndSignature) continue;
    const uint64_t size = PkzipLe(end64, 40, 8);
    const uint64_t start = PkzipLe(end64, 48, 8);
    if (size > static_cast<uint64_t>(INT64_MAX) || start > static_cast<uint64_t>(INT64_MAX)) return false;
    place.size = static_cast<int64_t>(size);
    place.start = static_cast<int64_t>(start);
    place.end = static_cast<int64_t>(offset);
    return true;
  }
  return true;
}

}  // namespace

uint64_t PkzipLe(const std::string& bytes, size_t at, int width) {
  if (at > bytes.size() || bytes.size() - at < static_cast<size_t>(width)) return 0;
  uint64_t value = 0;
  // Starts from the highest byte: 50 4B gives 0x4B, then 0x4B50. The cast keeps bytes above 0x7F
  // from being sign-extended.
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

bool FindExtraBlock(const std::string& extra, uint16_t id, std::string& data) {
  size_t at = 0;
  while (extra.size() - at >= 4) {
    const uint16_t blockId = static_cast<uint16_t>(PkzipLe(extra, at, 2));
    const size_t size = static_cast<size_t>(PkzipLe(extra, at + 2, 2));
    // A block claiming more than is left ends the search, even when its id is the one wanted. This
    // also keeps at within extra.size(), on which the unsigned subtractions rely.
    if (extra.size() - at - 4 < size) return false;
    if (blockId == id) {
      data = extra.substr(at + 4, size);
      return true;
    }
    at += 4 + size;
  }
  return false;
}

bool ApplyZip64Sizes(const std::string& extra, bool localHeader, int64_t& uncompressedSize, int64_t& compressedSize,
                     int64_t* headerOffset) {
  int64_t* fields[] = {&uncompressedSize, &compressedSize, headerOffset};
  std::string block;
  const bool found = FindExtraBlock(extra, kZip64ExtraId, block);
  // A local header's block holds both sizes, whichever of them overflowed.
  const bool both = localHeader && block.size() >= 16;
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    if (fields[i] == nullptr) continue;
    const bool wanted = *fields[i] == kPkzipSize32Unknown;
    // A central block holds only the overflowed values, so a header offset that alone overflowed
    // is its first 8 bytes. In a local block with both sizes, one that did not overflow must still
    // be stepped over: compressedSize is then read at byte 8.
    if (!wanted && !(both && i < 2)) continue;
    if (!found || block.size() < at + 8) {
      if (wanted) return false;
      continue;
    }
    const uint64_t value = PkzipLe(block, at, 8);
    at += 8;
    if (!wanted) continue;
    if (value > static_cast<uint64_t>(INT64_MAX)) return false;
    *fields[i] = static_cast<int64_t>(value);
  }
  return true;
}

void ReadCentralDirectory(BufferedStream& stream, PkzipCentralDirectory& directory) {
  // Set before anything can fail, so that callers testing it do not search the same file again.
  directory.read = true;
  directory.records.clear();
  DirectoryPlace place;
  if (!FindDirectory(stream, place) || place.start > INT64_MAX - place.size) return;
  // A prefix added before the archive (a self-extracting program) moves
  // every offset by the same amount.
  int64_t shift = place.end - (place.start + place.size);
  if (shift < 0) return;
  // A directory recorded at 1,000 with 200 bytes, and followed by its end records at 1,712, gives
  // a shift of 512. It is believed only if a central header stands at 1,512; otherwise the offsets
  // are used as recorded.
  if (shift != 0 && PkzipLe(ReadBytesAt(stream, place.start + shift, 4), 0, 4) != kCentralHeaderSignature) shift = 0;
  const int64_t end = place.start + shift + place.size;
  int64_t at = place.start + shift;
  while (at + kCentralHeaderSize <= end && stream.status == 0) {
    const std::string header = ReadBytesAt(stream, at, kCentralHeaderSize);
    if (PkzipLe(header, 0, 4) != kCentralHeaderSignature) break;
    PkzipCentralRecord record;
    record.madeBy = static_cast<uint16_t>(PkzipLe(header, 4, 2));
    record.crc = static_cast<uint32_t>(PkzipLe(header, 16, 4));
    record.compressedSize = static_cast<int64_t>(PkzipLe(header, 20, 4));
    record.uncompressedSize = static_cast<int64_t>(PkzipLe(header, 24, 4));
    const int64_t nameLength = static_cast<int64_t>(PkzipLe(header, 28, 2));
    const int64_t extraLength = static_cast<int64_t>(PkzipLe(header, 30, 2));
    const int64_t commentLength = static_cast<int64_t>(PkzipLe(header, 32, 2));
    record.externalAttributes = static_cast<uint32_t>(PkzipLe(header, 38, 4));
    record.headerOffset = static_cast<int64_t>(PkzipLe(header, 42, 4));
    if (record.compressedSize == kPkzipSize32Unknown || record.uncompressedSize == kPkzipSize32Unknown ||
        record.headerOffset == kPkzipSize32Unknown) {
      const std::string extra = ReadBytesAt(stream, at + kCentralHeaderSize + nameLength, extraLength);
      if (!ApplyZip64Sizes(extra, false, record.uncompressedSize, record.compressedSize, &record.headerOffset)) {
        record.headerOffset = -1;  // no usable sizes: never found
      }
    }
    if (record.headerOffset >= 0 && record.headerOffset <= INT64_MAX - shift) {
      record.headerOffset += shift;
      directory.records.push_back(record);
    }
    at += kCentralHeaderSize + nameLength + extraLength + commentLength;
  }
  // The directory may list members in another order than the file holds them, and the bisection
  // needs them ascending. Being stable, the sort leaves the first listed of two records with the
  // same offset in front, and that is the one found.
  std::stable_sort(
      directory.records.begin(), directory.records.end(),
      [](const PkzipCentralRecord& a, const PkzipCentralRecord& b) { return a.headerOffset < b.headerOffset; });
}

const PkzipCentralRecord* FindCentralRecord(const PkzipCentralDirectory& directory, int64_t headerOffset) {
  auto it = std::lower_bound(directory.records.begin(), directory.records.end(), headerOffset,
                             [](const PkzipCentralRecord& r, int64_t offset) { return r.headerOffset < offset; });
  return it != directory.records.end() && it->headerOffset == headerOffset ? &*it : nullptr;
}

}  // namespace qv
