/*
 * Resets the platform records, then clears the file layer's last error.
 */
#include "tests/support/reset_layers.h"

#include "files/fs.h"

namespace qvtest {

void ResetBaseLayers() {
  ResetPlatformLayer();
  qv::FsLastError = 0;
}

}  // namespace qvtest
