// The record database file: the maker's keyed record file that pack files
// are built on.
//
//   database_file.h   the header, the current reader and writer, byte streams
//   item_encoding.h   numbers, strings, sets, type bytes, key items, lookup
//   invalid_rff.h     EInvalidRFF, the error of malformed data and failed I/O
//   scramble.h        the byte substitution of scrambled files
//
// One reader and one writer are current at a time; callers pass no handles.
// The reading half (database_reader.cpp, item_reader.cpp) links without the
// writing half (database_writer.cpp, item_writer.cpp).
#pragma once

#include "database/database_file.h"
#include "database/invalid_rff.h"
#include "database/item_encoding.h"
#include "database/scramble.h"
