// The LZW compressor: 9- to 12-bit codes packed most significant bit first,
// strings found by hashing (prefix code, byte) into its work areas.
// It writes bytes into a caller's block buffer and knows nothing of volumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "codec/lzw_work_areas.h"

namespace qv {

// Where compressed bytes go: the packer's block buffer. Each byte goes to
// data[*count]; while eight bytes are free, whole codes are stored as one
// eight-byte word, whose bytes past the new count are overwritten by the
// next. When *count reaches size, write() hands the block on and the count
// starts again at 0. LzwFinish calls write() once more for a partly filled
// block.
struct CodecBlockSink {
  uint8_t* data = nullptr;
  uint32_t* count = nullptr;
  uint32_t size = 0;
  std::function<void()> write;
};

struct LzwCompressor {
  // Bound by the caller before LzwStart.
  LzwCompressAreas* areas = nullptr;
  CodecBlockSink sink;
  std::function<void(const std::string&)> debugLine;  // empty unless DEBUG is on

  // Working state, set by LzwStart.
  int32_t currentCode = -1;  // code of the pending string, -1 when none
  int32_t nextCode = 0;      // next code to assign (258..4094)
  int32_t widthExcess = 0;   // k: codes are 8 + k bits (1..4)
  int32_t limit = 0;         // nextCode at which the width changes
  int32_t pendingCode = 0;   // q: the low byte of the last code emitted
  int32_t pendingBits = 0;   // p: bits of q not yet output (0..7)
};

// Table reset and the clear code.
void LzwStart(LzwCompressor& lzw);
// One input byte.
void LzwPut(LzwCompressor& lzw, uint8_t byte);
// The same as LzwPut for each of n bytes.
void LzwPutBytes(LzwCompressor& lzw, const uint8_t* data, size_t n);
// The pending string, the end code, the padding bits, and the last block.
void LzwFinish(LzwCompressor& lzw);

}  // namespace qv
