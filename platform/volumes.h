// Drive kinds and free space. A mapped letter has its configured kind; a
// capped one has 512-byte clusters (or its cluster=) and the cap less the
// clusters of its files as room, never more than the host has. The
// letterless drive kNoDrive answers for the host file system of the path
// asked about: kinds from /proc/self/mountinfo and /sys removable flags.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct PlatformVolumeSpace {
  uint32_t sectorsPerCluster = 0;
  uint32_t bytesPerSector = 0;
  uint32_t freeClusters = 0;
  uint32_t totalClusters = 0;
};

// letter: 'A'..'Z' or kNoDrive; path: what is asked about for kNoDrive
// ("" = the current directory).
uint8_t PlatformDriveKind(char letter, const std::string& path);
int32_t PlatformFreeSpace(char letter, const std::string& path, PlatformVolumeSpace& space);

// Kind of the host file system holding hostPath, from the mount table; a
// path below no listed mount point (a chroot's root) is on a fixed drive.
uint8_t PlatformHostDriveKind(const std::string& hostPath);

}  // namespace qv
