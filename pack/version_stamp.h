// The VERSION option: n.mm kept in the run state, and written into the
// finished pack file's last-write time as hour n and minute mm (minutes 60
// and up as mm - 60 with second 2). The time is a universal time; the hour
// is lowered by one while the local clock runs one hour ahead.
#pragma once

#include <cstdint>

#include "files/fs.h"

namespace qv {

// Reads n.mm after VERSION from the current line into versionNumber:
// 1.12 => 112, 1.1 => 110, 1 and 1. => 100, .5 => 50; 2.3.4, 1.123 and 1x
// write "Illegal version number", give -1 and count an error.
void ReadVersion();

// Sets the version into the last-write time of the file open (read and
// write) on handle, on its own date, and reports "Setting version number
// n.mm" on the console.
void StampVersion(FsHandle handle, int32_t version);

}  // namespace qv
