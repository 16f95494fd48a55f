// The pack folder: the pack-file format and the commands that write and
// read it. Everything here sits on the database, codec, files, config and
// shell layers and is called by the command shell.
//
//   pack_layout.h    entries of a volume: headers, markers, settings, day numbers
//                    (reading half pack_layout.cpp, writing half pack_layout_write.cpp)
//   volume_output.h  writing volumes: room, creation, block writer, splits
//                    (full program only; qvzipx links none of it)
//   volume_input.h   reading volumes: entries, data blocks, the next volume
//   volume_names.h   drive index and name counting, shared by both
//   ini_updates.h    setting entries written into the shared QV.INI
//   unpack.h         UNPACK, UNZIP and CAT: entries matched, written, listed
#pragma once

#include "pack/ini_updates.h"
#include "pack/pack_layout.h"
#include "pack/unpack.h"
#include "pack/volume_input.h"
#include "pack/volume_names.h"
