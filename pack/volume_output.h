// Writing a pack file as volumes: the room of a volume, creating volumes
// (a new diskette on A: and B:, the next name elsewhere), the block writer
// that every data byte passes through, and the split of a block over two
// volumes. Only the full program links this.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pack/pack_layout.h"
#include "pack/volume_names.h"

namespace qv {

struct FileEntry;

inline constexpr uint32_t kNoSpaceLimit = 2147483647;  // free space that cannot be counted

struct VolumeOutput {
  int32_t driveIndex = 0;                       // DriveIndex(packFileName): 0 A:, 1 B:, larger elsewhere
  uint32_t clusterSize = 0;                     // bytes per cluster of that drive
  uint32_t freeSpace = 0;                       // free bytes of that drive, at most kNoSpaceLimit
  int64_t volumeLimit = 0;                      // bytes the current volume may hold, fixed per volume
  uint32_t lastVolumeSize = 0;                  // bytes of the volume last closed on a diskette
  std::string lastVolumePath;                   // full path of that volume
  std::array<uint8_t, kDataBlockSize> block{};  // codec output waiting for WriteDataBlock
  uint32_t blockCount = 0;                      // bytes held in block
  // The file whose data is being written; StartNextVolume repeats its entry.
  // Set by PACK before the file's entry header.
  const FileEntry* currentFile = nullptr;
};
extern VolumeOutput volumeOutput;
void ResetVolumeOutput();

// What the file at name is: none (it cannot be opened), empty, a database
// file (a pack volume, say) or another file.
enum class FileKind { None, Empty, Database, Other };
FileKind KindOfFile(const std::string& name);

// clusterSize, freeSpace and volumeLimit for the drive of packFileName;
// raises sizeLimit to at least one cluster.
void ComputeVolumeSpace();
// Before the first volume: drive index and room; asks for a new diskette or
// reports "Not enough disc space" when the drive is full.
void PrepareFirstVolume();
// Creates the volume named packFileName (asking for a name when it is
// empty). Never replaces a non-empty file that is not a database file.
bool CreateVolume();
// Room for another volume: a new diskette, or the next name.
bool AskForVolume();

// The compressors' byte sink: fills the block buffer, writes it when full.
void PutCodecByte(uint8_t byte);
// Writes count bytes as one data block, splitting it at the volume limit.
// The block buffer is empty afterwards.
void WriteDataBlock(const uint8_t* data, uint32_t count);
// Writes what the block buffer holds, if anything.
void FlushCodecBlock();
// Closes the current volume and continues currentFile in the next one;
// ends the run with exit code 101 when there is none.
void StartNextVolume();
// True when a file of this size must move whole to the next volume.
bool FileMovesWhole(uint32_t size);
// The moved-entry marker, the next volume, and the file's entry there.
void MoveFileToNextVolume(const FileEntry& file);

}  // namespace qv
