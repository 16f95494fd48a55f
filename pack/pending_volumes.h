// The volumes of a PACK run on a fixed or network drive are written under
// temporary names beside their final ones and put in place only when the
// whole pack is complete, so that a run that fails or is stopped leaves the
// pack that was there before. Diskettes and removable drives are written in
// place: a volume fills its diskette and there is no room for two.
//
// A temporary name is the final name with a leading "." (hidden, so never
// selected by *.*) and the extension ".QVTMP" after it; the old volumes keep
// a second name ending in ".QVOLD" while the new ones are renamed over them.
// Only a run killed outright leaves either; the next PACK of the same name
// removes them.
#pragma once

#include <string>
#include <vector>

namespace qv {

struct PendingVolume {
  std::string finalName;  // as the volume is to be named
  std::string tempName;   // where it is written meanwhile
};

struct PendingVolumes {
  std::vector<PendingVolume> volumes;  // in the order written
};
extern PendingVolumes pendingVolumes;
// Removes what a run left (tests).
void ResetPendingVolumes();

std::string TemporaryVolumeName(const std::string& finalName);

// Removes the temporary files left by a killed run for finalName and the
// names counted up from it, and puts back old volumes it left under their
// second name while it renamed; nothing of a run still writing is touched.
void RemoveStaleVolumes(const std::string& finalName);
// Creates the database file for the volume finalName, under its temporary
// name unless the drive takes it in place. False with openResult set.
bool CreateVolumeDatabase(const std::string& finalName);
// The file now holding the volume finalName.
std::string VolumeFileName(const std::string& finalName);
// True when fullName (a full path) is a temporary file of this run.
bool IsPendingVolume(const std::string& fullName);
// Removes the last volume created (it had no room).
void DropLastVolume(const std::string& finalName);

// Every volume in place under its final name; on failure the old volumes
// are put back, the temporary files removed, FsLastError holds the cause.
bool CommitVolumes();
// Removes every temporary file of the run: the old pack stays as it was.
void DiscardVolumes();

}  // namespace qv
