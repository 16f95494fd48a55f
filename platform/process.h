// Process start: closed descriptors 0, 1 and 2 are opened on /dev/null, and
// SIGPIPE has its default action (a program whose reader went away ends
// quietly).
#pragma once

namespace qv {

void PlatformStartProcess();

}  // namespace qv
