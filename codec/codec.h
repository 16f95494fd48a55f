// The compression codecs: the program's own LZW method (the compressor and
// the expander, sharing three work areas made once at start-up) and an
// adapter over zlib's deflate and inflate.
//
// The codecs know no pack file and no console. Compressed bytes leave the
// LZW compressor one at a time through LzwCompressor::putByte; the expander
// reads pieces of data through LzwExpandIo::getBlock and reports through the
// other callbacks of LzwExpandIo. The deflate adapter calls the ZCallback the
// caller gave it for each buffer of compressed bytes.
//
// Compressing and expanding live in separate sources so that a program that
// only expands links no compressor.
#pragma once

#include "codec/lzw_compress.h"
#include "codec/lzw_expand.h"
#include "codec/lzw_work_areas.h"
#include "codec/zhandle.h"
