// The pack folder: the pack-file format and the commands that write and
// read it. Everything here sits on the database, codec, files, config and
// shell layers and is called by the command shell.
//
//   pack_layout.h       entries of a volume: headers, markers, settings, day numbers
//                       (reading half pack_layout.cpp, writing half pack_layout_write.cpp)
//   volume_names.h      drive index and name counting, shared by writer and reader
//   volume_output.h     writing volumes: room, creation, block writer, splits
//                       (full program only; qvzipx links none of it)
//   pending_volumes.h   volumes written under temporary names, put in place at the end
//   pack_files.h        PACK, ZIP and STORE
//   version_stamp.h     the VERSION option, written into the last volume's time
//   volume_input.h      reading volumes: entries, data blocks, the next volume
//   unpack.h            UNPACK, UNZIP and CAT: entries matched, written, listed
//   ini_updates.h       setting entries written into the shared QV.INI
//   zlib_failure.h      the text of a failed zlib call or decoder
//   pkzip_reader.h      PKZIP archives listed and extracted
//   buffered_stream.h   the buffered byte stream the PKZIP reader reads through
//   pkzip_central.h     what the reader takes from the central directory
//   pkzip_names.h       member names: UTF-8, Info-ZIP Unicode path, DOS code page
//   pkzip_decrypt.h     encrypted members: the decrypting layer
//   zip_crypto.h        the traditional PKWARE encryption
//   winzip_aes.h        WinZip's AES encryption
//   pkzip_password.h    the password of an archive's encrypted members
#pragma once

#include "pack/ini_updates.h"
#include "pack/pack_layout.h"
#include "pack/unpack.h"
#include "pack/volume_input.h"
#include "pack/volume_names.h"
