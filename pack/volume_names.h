// Names of volumes, shared by the writer and the reader: the drive a pack
// file lies on, and counting a volume name up to the next one.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// First character of PathFull(name) less 'A': 0 for A:, 1 for B: (the
// diskette drives), 27 for a letterless path.
int32_t DriveIndex(const std::string& name);
inline bool IsDisketteDrive(int32_t driveIndex) { return driveIndex == 0 || driveIndex == 1; }

// Counts the name up from its last character: BACKUP.001 => BACKUP.002,
// PACK.QVZ => PACK.QWA, X.Z99 => Y.A00; upper-cases first; false when it
// rolls over (Z.Z9 => A.A0). Characters other than 0-9 and A-Z pass the carry on.
bool IncrementName(std::string& name);
// True when name is first or first counted up by IncrementName (ignoring
// case): a volume of the pack whose first volume is first.
bool IsCountedFrom(const std::string& first, const std::string& name);

}  // namespace qv
