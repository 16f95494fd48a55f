// Whole-file reads and atomic replacement of small host files (the
// registry and the profile files): a temporary file beside the target is
// written, synced and renamed over it, and the folder synced, so a crash
// never leaves half a file nor loses the new one.
#pragma once

#include <string>

namespace qv {

// False when the file cannot be read (errno says why).
bool PlatformReadWholeFile(const std::string& hostPath, std::string& bytes);

// Through a symbolic link the link's target is replaced; an existing
// target keeps its mode and owner. A read-only target (no owner write
// permission) is refused with EACCES. False (errno set, target untouched)
// on any failure.
bool PlatformReplaceFile(const std::string& hostPath, const std::string& bytes);

}  // namespace qv
