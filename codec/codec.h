// The compression codecs: the program's own LZW method (the compressor,
// working in two work areas of its own, and the expander, in three), the
// deflate adapter (zlib's interface, with libdeflate, ISA-L and zlib under
// it), and the decoders of the other methods of PKZIP members
// (stream_decoder.h).
//
// The codecs know no pack file and no console. The LZW compressor stores
// its bytes in the caller's block buffer (CodecBlockSink), mostly as
// eight-byte words reaching past the count, and has it written when full;
// the expander reads pieces of data through LzwExpandIo::getBlock and
// reports through the other callbacks of LzwExpandIo, returning a failure
// for the caller to raise. The deflate
// adapter calls the ZCallback the caller gave it for each buffer of
// compressed bytes.
//
// Compressing and expanding live in separate sources so that a program that
// only expands links no compressor.
#pragma once

#include "codec/lzw_compress.h"
#include "codec/lzw_expand.h"
#include "codec/lzw_work_areas.h"
#include "codec/stream_decoder.h"
#include "codec/zhandle.h"
