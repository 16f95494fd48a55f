// What the PKZIP reader takes from an archive's central directory: the
// sizes and CRC-32 of members whose local header does not hold them (the
// sizes follow the data in a data descriptor), and the host and attributes
// of every member. The directory is found
// through the end-of-central-directory record at the end of the file (and
// its zip64 form) and kept as one small record per member, by the offset of
// its local header. Also the field helpers the local and the central
// headers share: little-endian numbers, extra blocks, zip64 sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class BufferedStream;

inline constexpr uint32_t kPkzipSize32Unknown = 0xFFFFFFFF;  // the 64-bit value is in the zip64 extra block
inline constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr uint16_t kZip64ExtraId = 0x0001;  // the extra block of 64-bit sizes and offset

struct PkzipCentralRecord {
  int64_t headerOffset = 0;  // in file offsets, a prefix before the archive counted in
  int64_t compressedSize = 0;
  int64_t uncompressedSize = 0;
  uint32_t crc = 0;
  uint16_t madeBy = 0;              // version made by: the host is the high byte
  uint32_t externalAttributes = 0;  // a Unix host's mode in the high 16 bits
};

struct PkzipCentralDirectory {
  bool read = false;                        // ReadCentralDirectory has run
  std::vector<PkzipCentralRecord> records;  // ascending headerOffset; empty when none was found
};

// Reads the central directory of the stream's file into directory; a file
// without a sound one gives no records. Moves the stream's position; a read
// failure is the stream's (shown, in status).
void ReadCentralDirectory(BufferedStream& stream, PkzipCentralDirectory& directory);

// The record of the member whose local header starts at headerOffset; null when none.
const PkzipCentralRecord* FindCentralRecord(const PkzipCentralDirectory& directory, int64_t headerOffset);

// The little-endian number of width bytes at bytes[at] (0 when past the end).
uint64_t PkzipLe(const std::string& bytes, size_t at, int width);

// The data of the first extra block with the id; false when there is none.
bool FindExtraBlock(const std::string& extra, uint16_t id, std::string& data);

// Zip64 sizes: each 32-bit size that holds 0xFFFFFFFF takes its 64-bit value
// from the zip64 extra block (id 1), in the order uncompressed, compressed,
// header offset (a local header's block holds both sizes). False when one
// is missing or above what a file offset can hold.
bool ApplyZip64Sizes(const std::string& extra, bool localHeader, int64_t& uncompressedSize, int64_t& compressedSize,
                     int64_t* headerOffset = nullptr);

}  // namespace qv
