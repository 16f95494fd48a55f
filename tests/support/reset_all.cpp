#include "tests/support/reset_layers.h"

#include "codec/zhandle.h"
#include "config/shared_config.h"
#include "database/database_file.h"
#include "pack/pack_files.h"
#include "pack/pack_layout.h"
#include "pack/pending_volumes.h"
#include "pack/pkzip_password.h"
#include "pack/unpack.h"
#include "pack/volume_input.h"
#include "pack/volume_output.h"

namespace qvtest {

// Records that hold open files close them first: the close writes through
// the file layer and the host-call table, which are reset last.
void ResetPackLayers() {
  qv::ResetUnpackRun();
  qv::ResetPackRun();
  qv::ResetPendingVolumes();
  qv::ResetDatabaseState();
  qv::ResetVolumeInput();
  qv::ResetVolumeOutput();
  qv::ResetPackLayout();
  qv::ResetPkzipPassword();
  qv::ResetZHandleState();
}

void ResetAllLayers() {
  ResetPackLayers();
  qv::ResetSharedConfig();
  ResetShellLayers();
}

}  // namespace qvtest
