// Raw deflate streams made apart, joined into one stream at bit level: each
// piece but the last loses its final-block flag, and the next begins at the
// bit after its last block, so the join costs no byte beyond the pieces.
// A stored block aligns to a byte of the stream it is in, so a piece with
// one is moved to the join's alignment from its first stored block on.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "codec/zhandle.h"

namespace qv {

inline constexpr uint64_t kNoStoredBlock = UINT64_MAX;

// Where a piece's blocks lie, in bits from its start.
struct PieceBlocks {
  uint64_t lastHeader = 0;           // the last block's header: its first bit is the final-block flag
  uint64_t end = 0;                  // the bit after the last block
  uint64_t stored = kNoStoredBlock;  // the first stored block's header
};

// Walks the blocks of stream (raw deflate, size bytes) with zlib's raw
// inflater, which the caller made, checking that it gives back data's n
// bytes and ends with its last byte. False when it does not.
bool FindPieceBlocks(z_stream& inflater, const uint8_t* stream, size_t size, const uint8_t* data, size_t n,
                     PieceBlocks& found);

// The joined stream's bits not yet a whole byte (fewer than 8).
struct BitJoin {
  uint32_t bits = 0;
  uint32_t count = 0;
};

// Joins stream, described by blocks, to the output; clears its final-block
// flag unless last. The handle's buffer gathers the output (count is its
// fill) and goes to the callback whenever full.
int32_t JoinPiece(ZHandle& h, BitJoin& join, uint8_t* stream, const PieceBlocks& blocks, bool last);
// Whole bytes, such as the zlib header and trailer; the join must be at a
// byte (after JoinAlign).
int32_t JoinBytes(ZHandle& h, const uint8_t* bytes, size_t n);
// Fills the last byte with zero bits.
int32_t JoinAlign(ZHandle& h, BitJoin& join);

}  // namespace qv
