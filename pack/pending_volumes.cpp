#include "pack/pending_volumes.h"

#include <algorithm>

#include "config/path_utils.h"
#include "database/database.h"
#include "files/fs.h"
#include "pack/volume_names.h"
#include "platform/ascii_text.h"
#include "platform/error_codes.h"
#include "platform/file_info.h"
#include "platform/interrupt_cleanup.h"

namespace qv {

PendingVolumes pendingVolumes;

void ResetPendingVolumes() {
  DiscardVolumes();
  pendingVolumes = PendingVolumes{};
}

namespace {

// How many volume names a stale run's leftovers are looked for under.
constexpr size_t kMaxStaleVolumes = 10000;

std::string MarkedName(const std::string& finalName, const char* extension) {
  return PathDirOf(finalName) + "." + PathNameExtOf(finalName) + extension;
}

std::string BackupName(const std::string& finalName) { return MarkedName(finalName, ".QVOLD"); }

// A drive whose volumes are written in place: a diskette, or a drive that
// is taken out like one.
bool WrittenInPlace(const std::string& finalName) {
  const int32_t drive = DriveIndex(finalName);
  if (IsDisketteDrive(drive)) return true;
  return FsDriveKind(static_cast<char>('A' + drive), PathDirOf(PathFull(finalName))) == 1;
}

bool InUse(const std::string& name) {
  FsHandle handle = kFsInvalidHandle;
  if (FsOpen(handle, "", name, FsMode::Update)) {
    FsClose(handle);
    return false;
  }
  return FsLastError == kErrorSharingViolation;
}

// A leftover no other run holds open is removed.
void RemoveLeftover(const std::string& name) {
  FsHandle handle = kFsInvalidHandle;
  if (!FsOpen(handle, "", name, FsMode::Update)) return;
  FsErase("", name);
  FsClose(handle);
}

void EraseTemporary(const PendingVolume& volume) {
  PlatformKeepOnInterrupt(volume.tempName);
  FsErase("", volume.tempName);
}

}  // namespace

std::string TemporaryVolumeName(const std::string& finalName) { return MarkedName(finalName, ".QVTMP"); }

void RemoveStaleVolumes(const std::string& finalName) {
  if (WrittenInPlace(finalName)) return;
  std::vector<std::string> names;
  bool temps = false, backups = false;
  for (std::string name = finalName; names.size() < kMaxStaleVolumes;) {
    const bool temp = FsExists(TemporaryVolumeName(name));
    const bool backup = FsExists(BackupName(name));
    if (!temp && !backup) break;
    // A run still writing holds its current volume open: all it has
    // written stays.
    if (temp && InUse(TemporaryVolumeName(name))) return;
    temps = temps || temp;
    backups = backups || backup;
    names.push_back(name);
    if (!IncrementName(name)) break;
  }
  // Old volumes under their second name beside new ones not yet renamed: a
  // run killed while it put its volumes in place. The old pack goes back.
  const bool rollBack = temps && backups;
  for (const std::string& name : names) {
    RemoveLeftover(TemporaryVolumeName(name));
    if (rollBack && FsExists(BackupName(name))) {
      FsReplace(BackupName(name), name);
    } else {
      RemoveLeftover(BackupName(name));
    }
  }
}

bool CreateVolumeDatabase(const std::string& finalName) {
  const std::string temp = TemporaryVolumeName(finalName);
  // No name, or one of a folder: it fails as it would in place.
  if (PathNameExtOf(finalName).empty() || WrittenInPlace(finalName) || temp.size() > kShortStringMax) {
    return CreateDatabase(finalName);
  }
  // The old file is replaced by a rename, which would not ask whether it
  // may be written: a read-only pack or a folder stays as writing it would.
  const int32_t attributes = FsGetAttributes("", finalName);
  if (attributes != -1 && (attributes & (kAttrReadOnly | kAttrDirectory))) {
    openResult = kErrorAccessDenied;
    return false;
  }
  if (!CreateDatabase(temp)) return false;
  pendingVolumes.volumes.push_back({finalName, temp});
  PlatformRemoveOnInterrupt(temp);
  return true;
}

std::string VolumeFileName(const std::string& finalName) {
  for (const PendingVolume& volume : pendingVolumes.volumes)
    if (SameIgnoringCase(volume.finalName, finalName)) return volume.tempName;
  return finalName;
}

bool IsPendingVolume(const std::string& fullName) {
  for (const PendingVolume& volume : pendingVolumes.volumes)
    if (SameIgnoringCase(PathFull(volume.tempName), fullName)) return true;
  return false;
}

void DropLastVolume(const std::string& finalName) {
  std::vector<PendingVolume>& volumes = pendingVolumes.volumes;
  if (!volumes.empty() && SameIgnoringCase(volumes.back().finalName, finalName)) {
    EraseTemporary(volumes.back());
    volumes.pop_back();
  } else {
    FsErase("", finalName);
  }
}

bool CommitVolumes() {
  std::vector<PendingVolume>& volumes = pendingVolumes.volumes;
  if (volumes.empty()) return true;
  PlatformHoldInterrupts();
  // Renamed before its data is on the disk, a crash could leave a name on
  // an empty file.
  bool ok = std::all_of(volumes.begin(), volumes.end(), [](const PendingVolume& v) { return FsSync(v.tempName); });
  // Each old volume keeps a second name until every new one is in place,
  // so that a rename failing half-way can put the old pack back.
  std::vector<bool> existed(volumes.size(), false), backedUp(volumes.size(), false);
  for (size_t i = 0; ok && i < volumes.size(); ++i) {
    existed[i] = FsExists(volumes[i].finalName);
    if (!existed[i]) continue;
    FsErase("", BackupName(volumes[i].finalName));
    backedUp[i] = FsLink(volumes[i].finalName, BackupName(volumes[i].finalName));
  }
  size_t placed = 0;
  while (ok && placed < volumes.size()) {
    if (!FsReplace(volumes[placed].tempName, volumes[placed].finalName)) break;
    PlatformKeepOnInterrupt(volumes[placed].tempName);
    ++placed;
  }
  ok = placed == volumes.size() && FsSyncFolderOf(volumes.front().finalName);
  const int32_t cause = FsLastError;
  for (size_t i = 0; i < volumes.size(); ++i) {
    const std::string backup = BackupName(volumes[i].finalName);
    if (i >= placed) EraseTemporary(volumes[i]);
    if (ok || i >= placed) {
      if (backedUp[i]) FsErase("", backup);
    } else if (backedUp[i]) {
      // A backup that cannot be put back is the old volume's only copy.
      FsReplace(backup, volumes[i].finalName);
    } else if (!existed[i]) {
      FsErase("", volumes[i].finalName);
    }
  }
  volumes.clear();
  PlatformReleaseInterrupts();
  FsLastError = cause;
  return ok;
}

void DiscardVolumes() {
  for (const PendingVolume& volume : pendingVolumes.volumes) EraseTemporary(volume);
  pendingVolumes.volumes.clear();
}

}  // namespace qv
