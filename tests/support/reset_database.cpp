#include "tests/support/reset_layers.h"

#include "database/database_file.h"

namespace qvtest {

void ResetDatabaseLayers() {
  // Closing the open database files goes through the host-call table, so
  // it comes before that is reset.
  qv::ResetDatabaseState();
  ResetBaseLayers();
}

}  // namespace qvtest
