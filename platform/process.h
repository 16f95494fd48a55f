// Process start: closed descriptors 0, 1 and 2 are opened on /dev/null, and
// SIGPIPE has its default action (a program whose reader went away ends
// quietly). Freed heap memory is kept for reuse rather than returned to
// the kernel at every free.
#pragma once

namespace qv {

void PlatformStartProcess();

}  // namespace qv
