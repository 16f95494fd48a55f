// Every module record back to how a fresh process finds it, one function per
// layer of the link order; each resets its own layer and every layer below,
// so a test calls the one for the highest library it links. A fixture that
// wants a record set up resets first, then sets it.
#pragma once

namespace qvtest {

// Platform services (links qv_platform).
void ResetPlatformLayer();
// Platform services and the file layer (links qv_fs, qv_platform).
void ResetBaseLayers();
// The database and the base layers (links qv_database).
void ResetDatabaseLayers();
// The shell, file lists, paths and the base layers (links qv_shell, qv_files,
// qv_paths).
void ResetShellLayers();
// Only the records of pack/, the database and the codecs, not the layers
// below: what one work command leaves for the next in the same process.
// Fixtures that run several commands reset this between them, keeping the
// console, boxes and seams they capture through.
void ResetPackLayers();
// Everything up to pack/ (links qv_pack and all below it). Start-up's record
// lies above pack/ and is left to the start-up tests.
void ResetAllLayers();

}  // namespace qvtest
