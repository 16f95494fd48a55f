// Drive letters and paths. The program's paths use "\" ("/" is taken as
// well); a letter exists only when QVZIP_DRIVES maps it to a host folder:
//   LETTER=DIRECTORY[,KIND][,size=BYTES][,cluster=BYTES];...
// Without a letter the host root "/" is the root "\". Host paths inside a
// mapped folder are written with its letter (the longest mapping wins).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr uint8_t kDriveUnknown = 0;
inline constexpr uint8_t kDriveRemovable = 1;
inline constexpr uint8_t kDriveFixed = 2;
inline constexpr uint8_t kDriveNetwork = 4;
inline constexpr uint8_t kDriveCdrom = 5;

// The letterless drive.
inline constexpr char kNoDrive = '\\';

struct DriveMapping {
  char letter = 0;      // 'A'..'Z'
  std::string hostDir;  // absolute, no trailing "/" (the root is "/")
  uint8_t kind = kDriveFixed;
  int64_t sizeCap = -1;    // bytes; -1: no cap
  uint32_t cluster = 0;    // bytes per cluster when capped (default 512)
  std::string currentDir;  // host folder; the drive's own current directory
};

struct DriveState {
  bool loaded = false;               // QVZIP_DRIVES read
  std::vector<DriveMapping> drives;  // in the order given
  std::string letterlessCurrentDir;  // host folder of "\" when another drive is current
  int currentDirPins = 0;            // runs holding the current directory still
  bool currentDirKnown = false;      // hostCurrentDir read while pinned
  std::string hostCurrentDir;
  // Seams for drive kinds of the letterless drive.
  std::string mountInfoPath = "/proc/self/mountinfo";
  std::string sysRoot = "/sys";
};

extern DriveState driveState;

// Replace the map by spec (QVZIP_DRIVES syntax). False when an entry is
// malformed; the well-formed entries are kept.
bool DrivesConfigure(const std::string& spec);
// Forget the map and the seams; the next use reads QVZIP_DRIVES again.
void DrivesReset();
// The mapping of a letter (any case), or null.
const DriveMapping* DriveFind(char letter);
DriveMapping* DriveFindMutable(char letter);

// A path as the host sees it: "\" and "/" separators, "." and ".." taken
// away without climbing above the drive's root, trailing dots and blanks of
// the last component dropped, letter case resolved against existing
// entries. Returns 0 or a Windows code: 53 for a UNC path, 3 for an
// unmapped letter or an empty path, 123 for a name holding a NUL byte.
// parentMissing tells whether a
// folder on the way does not exist (ENOENT then means 3, not 2).
struct HostPath {
  std::string path;       // absolute host path
  std::string parent;     // its folder
  std::string name;       // last component ("" for a root)
  std::string givenName;  // last component as given (trailing dots gone)
  char drive = kNoDrive;  // the drive it lies on
  bool parentMissing = false;
  bool modeKnown = false;  // mode holds lstat's mode of path, seen while resolving
  bool missing = false;    // path was looked for, in any case, and is not there
  uint32_t mode = 0;
};
int32_t PlatformResolvePath(const std::string& programPath, HostPath& out);

// A host path for name in folder; the root takes no second slash.
inline std::string JoinHost(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The full program path ("C:\DATA\X" or "\home\ann\X") for a host path.
std::string PlatformProgramPath(const std::string& hostPath);
// The drive a host path lies on: a letter or kNoDrive.
char PlatformDriveOf(const std::string& hostPath);
// The host folder that is the root of a drive ("/" for kNoDrive).
std::string PlatformDriveRoot(char drive);

// Current directory: a letter, ' ' for the current drive, or kNoDrive.
// The result ends in "\"; on failure it is "" and code is set.
int32_t PlatformCurrentDir(char drive, std::string& dir);
// Change to a folder; "X:" alone changes to drive X's current directory.
int32_t PlatformChangeDir(const std::string& programPath);

// A run that changes no folder (PACK, UNPACK) pins the current directory:
// the host's is then read once, not again for every path the run resolves.
// Changing it through PlatformChangeDir still takes effect.
class CurrentDirPin {
 public:
  CurrentDirPin() { driveState.currentDirPins++; }
  ~CurrentDirPin() {
    if (driveState.currentDirPins > 0) driveState.currentDirPins--;
    if (driveState.currentDirPins == 0) driveState.currentDirKnown = false;
  }
  CurrentDirPin(const CurrentDirPin&) = delete;
  CurrentDirPin& operator=(const CurrentDirPin&) = delete;
};

}  // namespace qv
