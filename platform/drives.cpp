#include "platform/drives.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/ascii_text.h"
#include "platform/error_codes.h"
#include "platform/folder_cache.h"

namespace qv {

DriveState driveState;

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool ParseCount(const std::string& text, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

std::string HostCwd(int32_t& code) {
  code = 0;
  if (driveState.currentDirKnown) return driveState.hostCurrentDir;
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) {
    code = PlatformErrorCode(errno, true);
    return "";
  }
  if (driveState.currentDirPins > 0) {
    driveState.hostCurrentDir = buffer;
    driveState.currentDirKnown = true;
  }
  return buffer;
}

// Lexically clean: "//" and "/." gone, ".." taken back, no trailing "/".
std::string CleanHostDir(const std::string& dir) {
  std::vector<std::string> kept;
  for (const std::string& part : Split(dir, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out;
  for (const std::string& part : kept) out += "/" + part;
  return out.empty() ? "/" : out;
}

std::string MappedDir(const std::string& dir) {
  std::string absolute = dir;
  if (absolute.empty() || absolute[0] != '/') {
    int32_t code = 0;
    absolute = HostCwd(code) + "/" + absolute;
  }
  // The current directory comes back from the host with links resolved, so
  // the map must hold resolved folders to recognise it.
  char resolved[PATH_MAX];
  if (::realpath(absolute.c_str(), resolved) != nullptr) return resolved;
  return CleanHostDir(absolute);
}

bool ParseEntry(const std::string& entry, DriveMapping& mapping) {
  size_t equals = entry.find('=');
  if (equals == std::string::npos) return false;
  std::string letter = Trim(entry.substr(0, equals));
  if (letter.size() != 1 || !IsAsciiLetter(letter[0])) return false;
  std::vector<std::string> fields = Split(entry.substr(equals + 1), ',');
  std::string dir = Trim(fields[0]);
  if (dir.empty()) return false;
  mapping = DriveMapping{};
  mapping.letter = UpperAscii(letter[0]);
  mapping.kind = (mapping.letter == 'A' || mapping.letter == 'B') ? kDriveRemovable : kDriveFixed;
  for (size_t i = 1; i < fields.size(); i++) {
    std::string field = Trim(fields[i]);
    int64_t value = 0;
    if (field == "removable") {
      mapping.kind = kDriveRemovable;
    } else if (field == "fixed") {
      mapping.kind = kDriveFixed;
    } else if (field == "network") {
      mapping.kind = kDriveNetwork;
    } else if (field == "cdrom") {
      mapping.kind = kDriveCdrom;
    } else if (field.rfind("size=", 0) == 0 && ParseCount(field.substr(5), value)) {
      mapping.sizeCap = value;
    } else if (field.rfind("cluster=", 0) == 0 && ParseCount(field.substr(8), value) && value > 0 &&
               value <= 0x10000000) {
      mapping.cluster = static_cast<uint32_t>(value);
    } else {
      return false;
    }
  }
  if (mapping.sizeCap >= 0 && mapping.cluster == 0) mapping.cluster = 512;
  mapping.hostDir = MappedDir(dir);
  mapping.currentDir = mapping.hostDir;
  return true;
}

void EnsureLoaded() {
  if (driveState.loaded) return;
  const char* spec = std::getenv("QVZIP_DRIVES");
  DrivesConfigure(spec == nullptr ? "" : spec);
}

bool Below(const std::string& hostPath, const std::string& dir) {
  if (dir == "/") return !hostPath.empty() && hostPath[0] == '/';
  return hostPath.compare(0, dir.size(), dir) == 0 && (hostPath.size() == dir.size() || hostPath[dir.size()] == '/');
}

// hostPath as a path of the given drive.
std::string ProgramPathOn(char drive, const std::string& hostPath) {
  std::string root = PlatformDriveRoot(drive);
  std::string rest = Backslashed((drive == kNoDrive || root == "/") ? hostPath : hostPath.substr(root.size()));
  if (rest.empty()) rest.push_back('\\');
  if (drive == kNoDrive) return rest;
  std::string out;
  out += drive;
  out += ':';
  out += rest;
  return out;
}

// The components of hostPath below the root of drive.
std::vector<std::string> ComponentsBelowRoot(char drive, const std::string& hostPath) {
  std::string root = PlatformDriveRoot(drive);
  std::string rest = root == "/" ? hostPath : hostPath.substr(root.size());
  std::vector<std::string> out;
  for (const std::string& part : Split(rest, '/')) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

std::string& RememberedDir(char drive) {
  if (drive == kNoDrive) return driveState.letterlessCurrentDir;
  return DriveFindMutable(drive)->currentDir;
}

// Windows drops trailing dots and blanks of the last component.
std::string DropTrailingDotsAndBlanks(const std::string& name) {
  if (name == "." || name == "..") return name;
  size_t end = name.find_last_not_of(". ");
  return end == std::string::npos ? "" : name.substr(0, end + 1);
}

// True when every component of path (relative, or from the root with one
// "\\") is a plain name and the last has no trailing dots or blanks: the
// host path is then the base and the components, as given.
bool PlainComponents(const std::string& path) {
  size_t start = path[0] == '\\' ? 1 : 0;
  if (start == path.size()) return false;
  while (true) {
    size_t end = path.find('\\', start);
    size_t length = (end == std::string::npos ? path.size() : end) - start;
    if (length == 0) return false;
    if (path[start] == '.' && (length == 1 || (length == 2 && path[start + 1] == '.'))) return false;
    if (end == std::string::npos) return path.back() != '.' && path.back() != ' ';
    start = end + 1;
  }
}

// out for a path whose every component is as given.
int32_t AsGiven(HostPath& out, std::string path, std::string parent, std::string name, char drive) {
  out.path = std::move(path);
  out.parent = std::move(parent);
  out.givenName = name;
  out.name = std::move(name);
  out.drive = drive;
  return 0;
}

// out for a path that exists as given, as lstat saw it.
int32_t FoundAsGiven(HostPath& out, std::string path, std::string parent, std::string name, char drive,
                     const struct stat& st) {
  out.modeKnown = true;
  out.mode = st.st_mode;
  return AsGiven(out, std::move(path), std::move(parent), std::move(name), drive);
}

}  // namespace

bool DrivesConfigure(const std::string& spec) {
  driveState.drives.clear();
  driveState.loaded = true;
  bool allGood = true;
  for (const std::string& raw : Split(spec, ';')) {
    std::string entry = Trim(raw);
    if (entry.empty()) continue;
    DriveMapping mapping;
    if (!ParseEntry(entry, mapping)) {
      allGood = false;
      continue;
    }
    if (DriveMapping* existing = DriveFindMutable(mapping.letter)) {
      *existing = mapping;  // the later entry of a letter wins
    } else {
      driveState.drives.push_back(mapping);
    }
  }
  return allGood;
}

void DrivesReset() { driveState = DriveState{}; }

const DriveMapping* DriveFind(char letter) { return DriveFindMutable(letter); }

DriveMapping* DriveFindMutable(char letter) {
  EnsureLoaded();
  letter = UpperAscii(letter);
  for (DriveMapping& mapping : driveState.drives) {
    if (mapping.letter == letter) return &mapping;
  }
  return nullptr;
}

char PlatformDriveOf(const std::string& hostPath) {
  EnsureLoaded();
  const DriveMapping* best = nullptr;
  for (const DriveMapping& mapping : driveState.drives) {
    if (Below(hostPath, mapping.hostDir) && (best == nullptr || mapping.hostDir.size() > best->hostDir.size())) {
      best = &mapping;
    }
  }
  return best == nullptr ? kNoDrive : best->letter;
}

std::string PlatformDriveRoot(char drive) {
  if (drive == kNoDrive) return "/";
  const DriveMapping* mapping = DriveFind(drive);
  return mapping == nullptr ? "" : mapping->hostDir;
}

std::string PlatformProgramPath(const std::string& hostPath) {
  return ProgramPathOn(PlatformDriveOf(hostPath), hostPath);
}

namespace {

// Where a path starts: its drive, the components of the folder it is
// relative to (none from the root) and the rest as given.
struct PathStart {
  char drive = kNoDrive;
  std::vector<std::string> parts;
  std::string rest;
};

// A path with a drive letter: relative to the host's current folder when
// that lies on the drive, else to the drive's remembered one.
int32_t StartOnDrive(const std::string& path, PathStart& start) {
  if (!IsAsciiLetter(path[0])) return kErrorInvalidName;
  const DriveMapping* mapping = DriveFind(path[0]);
  if (mapping == nullptr) return kErrorPathNotFound;
  start.drive = mapping->letter;
  start.rest = path.substr(2);
  if (start.rest.empty() || start.rest[0] != '\\') {
    int32_t code = 0;
    std::string cwd = HostCwd(code);
    std::string base = (code == 0 && PlatformDriveOf(cwd) == start.drive) ? cwd : mapping->currentDir;
    start.parts = ComponentsBelowRoot(start.drive, base);
  }
  return 0;
}

// The fast path for a path without a letter whose components are plain
// (PlainComponents): most exist as given and are found with one lstat and
// no splitting. True when out is done; false leaves the walk to it, and
// exactMissing tells whether the path as given was looked for already.
bool ResolvePlain(const std::string& path, const std::string& cwd, char drive, HostPath& out, bool& exactMissing) {
  const bool fromRoot = path[0] == '\\';
  std::string exact = fromRoot ? PlatformDriveRoot(drive) : cwd;
  if (exact != "/") exact += '/';
  exact += Slashed(std::string_view(path).substr(fromRoot ? 1 : 0));
  const size_t slash = exact.rfind('/');
  std::string parent = slash == 0 ? "/" : exact.substr(0, slash);
  std::string name = exact.substr(slash + 1);
  // A file about to be made in a folder already indexed: its folder's stamp
  // tells it is missing, no look for the name itself.
  if (NameCaseKnownMissing(parent, name)) {
    out.missing = true;
    AsGiven(out, std::move(exact), std::move(parent), std::move(name), drive);
    return true;
  }
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) {
    FoundAsGiven(out, std::move(exact), std::move(parent), std::move(name), drive, st);
    return true;
  }
  exactMissing = true;
  return false;
}

// rest's components after parts, "." and ".." taken away without climbing
// above the root, the last named one without trailing dots and blanks.
void AddComponents(const std::string& rest, std::vector<std::string>& parts) {
  std::vector<std::string> given = Split(rest, '\\');
  // The last named component (empty ones do not count).
  for (size_t i = given.size(); i-- > 0;) {
    if (!given[i].empty()) {
      given[i] = DropTrailingDotsAndBlanks(given[i]);
      break;
    }
  }
  for (const std::string& part : given) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // never above the root
      continue;
    }
    parts.push_back(part);
  }
}

// Where the walk through the components' case begins.
struct CaseWalk {
  std::string host;  // the folder reached, the drive's root at first
  size_t first = 0;  // the first component whose case is still to be found
  struct stat folder {};
  bool folderSeen = false;  // folder holds the stamp of host, no link
};

// The fast path for components: a path that exists as given needs no
// lookup of their case; each of them exists as given too. Nor, when only
// its folder exists as given (a file about to be made), do the folders on
// the way. True when out is done; else walk starts where it may.
bool FindAsGiven(const std::vector<std::string>& parts, char drive, bool exactMissing, HostPath& out, CaseWalk& walk) {
  std::string exact = walk.host;
  std::string parent = exact;
  for (const std::string& part : parts) {
    parent = exact;
    exact = JoinHost(exact, part);
  }
  struct stat st;
  if (!exactMissing && ::lstat(exact.c_str(), &st) == 0) {
    FoundAsGiven(out, std::move(exact), std::move(parent), parts.back(), drive, st);
    return true;
  }
  if (parts.size() > 1 && ::lstat(parent.c_str(), &walk.folder) == 0) {
    walk.host = parent;
    walk.first = parts.size() - 1;
    walk.folderSeen = S_ISDIR(walk.folder.st_mode);
  }
  return false;
}

// The general walk: each component from walk.first on takes the case of the
// entry its folder holds; past a missing folder the rest stay as given.
void WalkCase(const std::vector<std::string>& parts, char drive, CaseWalk& walk, HostPath& out) {
  std::string& host = walk.host;
  std::string parent = host;
  for (size_t i = walk.first; i < parts.size(); i++) {
    std::string name = parts[i];
    if (!out.parentMissing) {
      // The last component of a path found missing as given: not again.
      std::string found = i == walk.first && walk.first > 0
                              ? NameCaseLookupOther(host, name, walk.folderSeen ? &walk.folder : nullptr)
                              : NameCaseLookup(host, name);
      if (!found.empty()) {
        name = found;
      } else if (i + 1 < parts.size()) {
        out.parentMissing = true;
      } else {
        out.missing = true;
      }
    }
    parent = host;
    host = JoinHost(host, name);
    if (i + 1 == parts.size()) {
      out.name = name;
      out.givenName = parts[i];
    }
  }
  out.path = host;
  out.parent = parts.empty() ? host : parent;
  out.drive = drive;
}

}  // namespace

int32_t PlatformResolvePath(const std::string& programPath, HostPath& out) {
  EnsureLoaded();
  out = HostPath{};
  const std::string path = Backslashed(programPath);
  if (path.empty()) return kErrorPathNotFound;
  if (path.find('\0') != std::string::npos) return kErrorInvalidName;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return kErrorBadNetPath;

  PathStart start;
  bool exactMissing = false;  // the path as given was looked for already
  if (path.size() >= 2 && path[1] == ':') {
    const int32_t code = StartOnDrive(path, start);
    if (code != 0) return code;
  } else {
    int32_t code = 0;
    const std::string cwd = HostCwd(code);
    if (code != 0) return code;
    start.drive = PlatformDriveOf(cwd);
    if (PlainComponents(path) && ResolvePlain(path, cwd, start.drive, out, exactMissing)) return 0;
    start.rest = path;
    if (path[0] != '\\') start.parts = ComponentsBelowRoot(start.drive, cwd);
  }
  std::vector<std::string>& parts = start.parts;
  AddComponents(start.rest, parts);

  CaseWalk walk;
  walk.host = PlatformDriveRoot(start.drive);
  if (!parts.empty() && FindAsGiven(parts, start.drive, exactMissing, out, walk)) return 0;
  WalkCase(parts, start.drive, walk, out);
  return 0;
}

int32_t PlatformCurrentDir(char drive, std::string& dir) {
  EnsureLoaded();
  dir.clear();
  int32_t code = 0;
  std::string cwd = HostCwd(code);
  if (code != 0) return code;
  char current = PlatformDriveOf(cwd);
  drive = UpperAscii(drive);
  std::string host;
  if (drive == ' ' || drive == current) {
    drive = current;
    host = cwd;
  } else {
    if (drive != kNoDrive && DriveFind(drive) == nullptr) return kErrorPathNotFound;
    host = RememberedDir(drive);
    if (host.empty()) host = PlatformDriveRoot(drive);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return PlatformErrorCode(errno, true);
    if (!S_ISDIR(st.st_mode)) return kErrorPathNotFound;
  }
  dir = ProgramPathOn(drive, host);
  if (dir.back() != '\\' && dir.size() < kShortStringMax) dir += '\\';
  return 0;
}

int32_t PlatformChangeDir(const std::string& programPath) {
  EnsureLoaded();
  std::string target;
  if (programPath.size() == 2 && programPath[1] == ':' && IsAsciiLetter(programPath[0])) {
    std::string dir;
    int32_t code = PlatformCurrentDir(programPath[0], dir);
    if (code != 0) return code;
    HostPath resolved;
    code = PlatformResolvePath(dir, resolved);
    if (code != 0) return code;
    target = resolved.path;
  } else {
    HostPath resolved;
    int32_t code = PlatformResolvePath(programPath, resolved);
    if (code != 0) return code;
    struct stat st;
    if (::stat(resolved.path.c_str(), &st) != 0) return PlatformErrorCode(errno, resolved.parentMissing);
    if (!S_ISDIR(st.st_mode)) return kErrorPathNotFound;
    target = resolved.path;
  }
  int32_t code = 0;
  std::string before = HostCwd(code);
  if (::chdir(target.c_str()) != 0) return PlatformErrorCode(errno, true);
  driveState.currentDirKnown = false;
  if (code == 0) RememberedDir(PlatformDriveOf(before)) = before;
  std::string after = HostCwd(code);
  if (code == 0) RememberedDir(PlatformDriveOf(after)) = after;
  return 0;
}

}  // namespace qv
