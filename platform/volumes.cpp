/*
 * Answers what kind of drive a letter or host path is on and how much room it has. A mapped letter
 * takes its kind from its DriveMapping, while kNoDrive is first resolved to an existing host
 * folder. The kind of a host folder comes from the longest mount point above it and, where the
 * file system type does not settle it, from the removable flag of the block device. Space is
 * counted in clusters, from the mapping's cap or from the host's figures, and clipped to 32 bits.
 */
#include "platform/volumes.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/drives.h"
#include "platform/error_codes.h"
#include "platform/host_calls.h"

namespace qv {

namespace {

// Mount table fields escape blanks and the like as \ooo.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); i++) {
    // "\040" gives 0*64 + 4*8 + 0 = 32, a blank. A first digit of at most 3 keeps the value within
    // one byte. A backslash with fewer than three characters after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The character after the prefix must be a slash, so /mnt/ab is not below /mnt/a.
bool Below(const std::string& path, const std::string& mountPoint) {
  if (mountPoint == "/") return true;
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The nearest existing folder of a host path, with links resolved.
std::string ExistingReal(std::string path) {
  // With only /a present, /a/b/c is tried as /a/b/c, /a/b and then /a. Each failure of realpath
  // shortens the path, and "/" ends the walk.
  char resolved[PATH_MAX];
  while (true) {
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || path == "/") return "/";
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

// A missing or unreadable file counts as a flag that is not set.
bool ReadFlag(const std::string& file) {
  std::ifstream in(file);
  std::string value;
  return in && (in >> value) && value == "1";
}

// kDriveUnknown here means that the type alone does not decide, and the caller goes on to the
// block device.
uint8_t KindOfType(const std::string& type) {
  static const char* const kNetwork[] = {"nfs",       "nfs4",           "cifs",  "smb3",       "smbfs",
                                         "sshfs",     "fuse.sshfs",     "afs",   "ncpfs",      "ceph",
                                         "glusterfs", "fuse.glusterfs", "davfs", "fuse.davfs", "fuse.rclone"};
  for (const char* name : kNetwork) {
    if (type == name) return kDriveNetwork;
  }
  if (type == "iso9660" || type == "udf") return kDriveCdrom;
  return kDriveUnknown;
}

// The host folder a query is about.
int32_t HostFolderOf(char letter, const std::string& path, std::string& folder) {
  // Only kNoDrive looks at path; a mapped letter stands for its whole hostDir. On an error code
  // folder is left unchanged.
  if (letter == kNoDrive) {
    HostPath host;
    int32_t code = PlatformResolvePath(path.empty() ? "." : path, host);
    if (code != 0) return code;
    folder = ExistingReal(host.path);
    return 0;
  }
  const DriveMapping* mapping = DriveFind(letter);
  if (mapping == nullptr) return kErrorPathNotFound;
  folder = mapping->hostDir;
  return 0;
}

// Bytes held by the files below folder, each rounded up to whole clusters.
uint64_t ClusteredBytes(const std::string& folder, uint64_t cluster) {
  uint64_t total = 0;
  DIR* dir = HostOpenDirStream(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> below;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    struct stat st;
    // lstat does not follow links, so a link adds nothing to the total and cannot lead the walk
    // out of the folder or round in a circle.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      below.push_back(path);
    } else if (S_ISREG(st.st_mode)) {
      // With 512-byte clusters a file of 513 bytes counts as 1024 and an empty one as 0.
      total += (static_cast<uint64_t>(st.st_size) + cluster - 1) / cluster * cluster;
    }
  }
  ::closedir(dir);
  // Going down only after closedir keeps a single directory stream open, however deep the tree is.
  for (const std::string& sub : below) total += ClusteredBytes(sub, cluster);
  return total;
}

uint32_t Clip(uint64_t value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }

// A cluster of 4096 becomes 8 sectors of 512 bytes; one of 1000 is no multiple of 512 and becomes
// a single sector of 1000.
void SetCluster(PlatformVolumeSpace& space, uint64_t cluster) {
  if (cluster == 0) cluster = 512;
  space.bytesPerSector = cluster % 512 == 0 ? 512 : Clip(cluster);
  space.sectorsPerCluster = Clip(cluster / space.bytesPerSector);
}

}  // namespace

uint8_t PlatformHostDriveKind(const std::string& hostPath) {
  std::ifstream in(driveState.mountInfoPath);
  // Without a mount table nothing can be said, unlike a table that is read but has no match, which
  // gives kDriveFixed below.
  if (!in) return kDriveUnknown;
  std::string real = ExistingReal(hostPath);
  std::string line;
  std::string bestPoint;
  std::string bestDevice;
  std::string bestType;
  bool found = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (!(fields >> id >> parent >> device >> root >> point)) continue;
    std::string field;
    // The number of optional fields varies from line to line; the "-" ends them and the file
    // system type follows it.
    while (fields >> field && field != "-") {
    }
    std::string type;
    if (!(fields >> type)) continue;
    point = Unescape(point);
    // Later mounts cover earlier ones on the same point.
    if (Below(real, point) && (!found || point.size() >= bestPoint.size())) {
      found = true;
      bestPoint = point;
      bestDevice = device;
      bestType = type;
    }
  }
  // A chroot or container root is no mount point of its own view: what lies
  // below no listed mount is on the root's disk.
  if (!found) return kDriveFixed;
  uint8_t kind = KindOfType(bestType);
  if (kind != kDriveUnknown) return kind;
  // The device field is a major:minor pair such as 8:1, which is also the name of the entry under
  // dev/block.
  std::string block = driveState.sysRoot + "/dev/block/" + bestDevice;
  struct stat st;
  if (::stat((block + "/removable").c_str(), &st) == 0)
    return ReadFlag(block + "/removable") ? kDriveRemovable : kDriveFixed;
  // A partition: the flag is on its disk.
  return ReadFlag(block + "/../removable") ? kDriveRemovable : kDriveFixed;
}

uint8_t PlatformDriveKind(char letter, const std::string& path) {
  letter = UpperAscii(letter);
  if (letter != kNoDrive) {
    const DriveMapping* mapping = DriveFind(letter);
    return mapping == nullptr ? kDriveUnknown : mapping->kind;
  }
  std::string folder;
  if (HostFolderOf(letter, path, folder) != 0) return kDriveUnknown;
  return PlatformHostDriveKind(folder);
}

int32_t PlatformFreeSpace(char letter, const std::string& path, PlatformVolumeSpace& space) {
  // Cleared first, so that a caller sees zeros after an error code.
  space = PlatformVolumeSpace{};
  letter = UpperAscii(letter);
  std::string folder;
  int32_t code = HostFolderOf(letter, path, folder);
  if (code != 0) return code;
  struct statvfs vfs;
  if (HostStatvfs(folder.c_str(), &vfs) != 0) return PlatformErrorCode(errno, true);
  // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is 0.
  uint64_t hostCluster = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  uint64_t hostFree = static_cast<uint64_t>(vfs.f_bavail) * hostCluster;
  const DriveMapping* mapping = letter == kNoDrive ? nullptr : DriveFind(letter);
  // A negative sizeCap means no cap, and the host's own figures are then given.
  if (mapping != nullptr && mapping->sizeCap >= 0) {
    uint64_t cluster = mapping->cluster;
    uint64_t cap = static_cast<uint64_t>(mapping->sizeCap);
    uint64_t used = ClusteredBytes(folder, cluster);
    // Files may already exceed the cap, and the unsigned difference would wrap. With a cap of
    // 10240, 512-byte clusters and one file of 700 bytes, used is 1024 and room 9216: 18 of 20
    // clusters are free, if the host has that much.
    uint64_t room = used >= cap ? 0 : cap - used;
    if (room > hostFree) room = hostFree;
    SetCluster(space, cluster);
    space.totalClusters = Clip(cap / cluster);
    space.freeClusters = Clip(room / cluster);
    return 0;
  }
  SetCluster(space, hostCluster);
  space.totalClusters = Clip(vfs.f_blocks * (vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize) / hostCluster);
  space.freeClusters = Clip(vfs.f_bavail);
  return 0;
}

}  // namespace qv
