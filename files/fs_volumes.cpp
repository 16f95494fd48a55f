// Drive kinds, free space and MS-DOS times. None of these touch FsLastError.
#include "files/fs.h"

#include "platform/calendar.h"
#include "platform/drives.h"
#include "platform/volumes.h"

namespace qv {

uint8_t FsDriveKind(char letter, const std::string& path) { return PlatformDriveKind(letter, path); }

bool FsFreeSpace(char letter, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector, uint32_t& freeClusters,
                 uint32_t& totalClusters, const std::string& path) {
  PlatformVolumeSpace space;
  // The four numbers are copied out on failure too, so only the result tells whether they mean
  // anything.
  bool ok = PlatformFreeSpace(letter, path, space) == 0;
  sectorsPerCluster = space.sectorsPerCluster;
  bytesPerSector = space.bytesPerSector;
  freeClusters = space.freeClusters;
  totalClusters = space.totalClusters;
  return ok;
}

// 0x4C2F53C0 splits into date 0x4C2F, 15 January 2018, and time 0x53C0, 10:30. A file time of 0
// therefore stands for a failed conversion.
int64_t FsDosTime(uint32_t dosDateTime) {
  const auto date = static_cast<uint16_t>(dosDateTime >> 16);
  const auto time = static_cast<uint16_t>(dosDateTime & 0xFFFF);
  int64_t fileTime = 0;
  return PlatformDosDateTimeToFileTime(date, time, fileTime) ? fileTime : 0;
}

}  // namespace qv
