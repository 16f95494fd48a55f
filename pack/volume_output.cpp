/*
 * Splits the packed output over volumes, with volumeOutput as the state that the steps share.
 * Compressed bytes gather in its block until WriteDataBlock puts them out. A block that passes the
 * limit ends the entry with a split marker; StartNextVolume then closes the volume, gets a
 * diskette or a name through AskForVolume, creates the file and repeats the entry header.
 * CreateVolume has to run before data is written, since it sets the drive and the limit.
 */
#include "pack/volume_output.h"

#include <algorithm>
#include <cstring>

#include "config/path_utils.h"
#include "database/database.h"
#include "database/database_file.h"
#include "files/file_list.h"
#include "files/fs.h"
#include "pack/pending_volumes.h"
#include "platform/ascii_text.h"
#include "platform/message_box.h"
#include "shell/console.h"
#include "shell/error_report.h"
#include "shell/run_state.h"

namespace qv {

VolumeOutput volumeOutput;

void ResetVolumeOutput() { volumeOutput = VolumeOutput{}; }

namespace {

constexpr int kExitNoVolume = 101;

// A letterless path has index 27, which gives a backslash here.
char DriveLetter() { return static_cast<char>('A' + volumeOutput.driveIndex); }

bool OnDiskette() { return IsDisketteDrive(volumeOutput.driveIndex); }

// An existing file that holds something other than a database file is
// never replaced: a name typed or expanded by mistake must not destroy it.
bool WouldReplaceForeignFile(const std::string& name) { return KindOfFile(name) == FileKind::Other; }

bool CreateVolumeFile() {
  if (WouldReplaceForeignFile(Run.packFileName)) {
    openResult = kOpenNotPackFile;
    WriteMessage(Run.packFileName + " is not a Quorvane ZIP file");
    return false;
  }
  return CreateVolumeDatabase(Run.packFileName);
}

// Size of the file now at path, -1 when there is none.
int64_t FileSizeAt(const std::string& path) {
  FsHandle handle = kFsInvalidHandle;
  if (!FsOpen(handle, "", path, FsMode::Read)) return -1;
  int64_t size = FsSize(handle);
  FsClose(handle);
  return size;
}

// The diskette still holds the volume just closed: it has not been changed.
bool LastVolumeStillThere() {
  if (volumeOutput.lastVolumePath.empty()) return false;
  return FileSizeAt(volumeOutput.lastVolumePath) == static_cast<int64_t>(volumeOutput.lastVolumeSize);
}

}  // namespace

// Empty is tested before the header word, because an empty file would otherwise fail the
// comparison and count as Other. A failed or short read does count as Other, so such a file is not
// replaced.
FileKind KindOfFile(const std::string& name) {
  ByteFile file;
  if (!FsOpenBinary(file, name, FsMode::Read)) return FileKind::None;
  char word[sizeof kDatabaseHeaderWord - 1] = {};
  uint32_t read = 0;
  const int64_t size = ByteSize(file);
  const int32_t result = ByteRead(file, word, sizeof word, read);
  ByteClose(file);
  if (size == 0) return FileKind::Empty;
  const bool database = result == 0 && read == sizeof word && std::memcmp(word, kDatabaseHeaderWord, sizeof word) == 0;
  return database ? FileKind::Database : FileKind::Other;
}

void ComputeVolumeSpace() {
  VolumeOutput& out = volumeOutput;
  uint32_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  // A letterless drive answers for the file system holding the pack file.
  std::string where = PathDirOf(PathFull(Run.packFileName));
  if (FsFreeSpace(DriveLetter(), sectorsPerCluster, bytesPerSector, freeClusters, totalClusters, where)) {
    out.clusterSize = sectorsPerCluster * bytesPerSector;
    // Dividing first keeps the 32-bit product from overflowing: with 4096-byte clusters the
    // quotient is 524287, so 524286 free clusters are multiplied out and 524287 or more give
    // kNoSpaceLimit.
    if (out.clusterSize > 0 && kNoSpaceLimit / out.clusterSize > freeClusters) {
      out.freeSpace = out.clusterSize * freeClusters;
    } else {
      out.freeSpace = kNoSpaceLimit;
    }
  } else {
    out.freeSpace = kNoSpaceLimit;
  }
  if (static_cast<int64_t>(Run.sizeLimit) < out.clusterSize) Run.sizeLimit = static_cast<int32_t>(out.clusterSize);
  if (Run.debugMode) {
    ConsoleWriteLine(std::string(1, DriveLetter()) + ": cluster size " + std::to_string(out.clusterSize) + " space " +
                     std::to_string(out.freeSpace));
  }
  // One cluster stays in reserve: 100000 free bytes in 512-byte clusters allow 99488, or sizeLimit
  // if that is smaller. The sum is signed, so a full drive gives zero or less instead of wrapping.
  out.volumeLimit = std::min<int64_t>(static_cast<int64_t>(out.freeSpace) - out.clusterSize, Run.sizeLimit);
}

void PrepareFirstVolume() {
  // ComputeVolumeSpace takes its drive letter from this index, so it is set first.
  volumeOutput.driveIndex = DriveIndex(Run.packFileName);
  if (!Run.packFileName.empty()) RemoveStaleVolumes(Run.packFileName);
  ComputeVolumeSpace();
  // CreateVolume looks at the room again, so the answer is not needed here.
  if (volumeOutput.freeSpace <= volumeOutput.clusterSize) AskForVolume();
}

bool CreateVolume() {
  if (Run.packFileName.empty()) Run.packFileName = ConsoleAskName("Output ZIP file name: ");
  if (!CreateVolumeFile()) return false;
  Run.packFileName = UpperAscii(Run.packFileName);
  bool ok = true;
  volumeOutput.driveIndex = DriveIndex(Run.packFileName);
  ComputeVolumeSpace();
  if (volumeOutput.freeSpace <= volumeOutput.clusterSize) {
    // The file just created is closed and dropped before the user changes the diskette or the name
    // moves on; the second CreateVolumeFile then works on the new place.
    CloseWriter();
    DropLastVolume(Run.packFileName);
    ok = AskForVolume() && CreateVolumeFile();
  }
  if (ok) {
    volumeOutput.lastVolumePath.clear();
    LogWriteLine("Creating " + Run.packFileName);
    WriteTitle("ZIP");
  }
  return ok;
}

// Finds a place but creates no file. A diskette is asked for at least once, and again while it is
// full or still holds the last volume. Elsewhere the name is counted up in packFileName, provided
// the drive has room.
bool AskForVolume() {
  VolumeOutput& out = volumeOutput;
  if (OnDiskette()) {
    const std::string request =
        std::string("Please insert a new diskette in drive ") + DriveLetter() + " and press Enter";
    do {
      ShowInfo(request);
      // Nobody is there to change the diskette: it is not coming.
      if (!PlatformBoxWasAnswered()) return false;
      ComputeVolumeSpace();
    } while (out.freeSpace <= out.clusterSize || LastVolumeStillThere());
    return true;
  }
  ComputeVolumeSpace();
  if (out.freeSpace > out.clusterSize) {
    if (IncrementName(Run.packFileName)) return true;
    WriteMessage("Unable to increment name");
    return false;
  }
  WriteMessage("Not enough disc space");
  return false;
}

void PutCodecByte(uint8_t byte) {
  volumeOutput.block[volumeOutput.blockCount++] = byte;
  if (volumeOutput.blockCount == kDataBlockSize) WriteDataBlock(volumeOutput.block.data(), kDataBlockSize);
}

// Resets blockCount even when data is the caller's own buffer, so bytes still waiting in block
// must be flushed before such a call.
void WriteDataBlock(const uint8_t* data, uint32_t count) {
  VolumeOutput& out = volumeOutput;
  out.blockCount = 0;
  // A block of length 0 would read as the end of the data.
  if (count == 0) return;
  if (Run.debugMode) {
    ConsoleWriteLine("space=" + std::to_string(out.volumeLimit) + " used " + std::to_string(WrittenSize()) +
                     " clustersize=" + std::to_string(out.clusterSize));
  }
  if (WrittenSize() + count <= out.volumeLimit) {
    PutBlock(data, count);
    return;
  }
  // With a limit of 1000, 900 written and a count of 300, 100 bytes go here and 200 to the next
  // volume. The room is less than count at this point, so the rest is at least one byte.
  int64_t room = out.volumeLimit - WrittenSize();
  uint32_t first = room > 0 ? static_cast<uint32_t>(room) : 0;
  if (first > 0) PutBlock(data, first);
  // Both lists are closed before the marker, because GetBlock looks for it only after the data
  // list and the entry have ended.
  PutEnd();  // end of the data
  PutEnd();  // end of the file entry
  WriteSplitMarker();
  StartNextVolume();
  PutBlock(data + first, count - first);
}

void FlushCodecBlock() {
  if (volumeOutput.blockCount > 0) WriteDataBlock(volumeOutput.block.data(), volumeOutput.blockCount);
}

void StartNextVolume() {
  VolumeOutput& out = volumeOutput;
  if (Run.debugMode) ConsoleWriteLine("Closing output file");
  // Closed before its size is taken, so that the size remembered is that of the finished file.
  CloseWriter();
  if (OnDiskette()) {
    // The next volume takes the same name: remember this one so that an
    // unchanged diskette is not written over.
    out.lastVolumePath = PathFull(Run.packFileName);
    int64_t size = FileSizeAt(out.lastVolumePath);
    out.lastVolumeSize = size < 0 ? 0 : static_cast<uint32_t>(size);
    if (size < 0) out.lastVolumePath.clear();
  }
  bool ok = AskForVolume() && CreateVolume();
  if (!ok) Halt(kExitNoVolume);
  if (out.currentFile) WriteEntryHeader(false, *out.currentFile);
}

// A small file that does not fit the remaining room with its margin moves; one of atLeastSize
// bytes or more is split instead.
bool FileMovesWhole(uint32_t size) {
  return volumeOutput.volumeLimit - WrittenSize() < static_cast<int64_t>(size) + kVolumeMargin &&
         static_cast<int64_t>(size) < Run.atLeastSize;
}

void MoveFileToNextVolume(const FileEntry& file) {
  // Only the pointer is kept, so file must stay alive while its data is written. It is set before
  // StartNextVolume, which writes the real entry header from it.
  volumeOutput.currentFile = &file;
  WriteEntryHeader(true, file);
  StartNextVolume();
}

}  // namespace qv
