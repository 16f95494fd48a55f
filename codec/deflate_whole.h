// A file deflated in one call (libdeflate), for data that fits a bounded
// buffer: it packs faster than zlib's stream, which takes over beyond the
// bound, and smaller, except at times for files of a few hundred bytes:
// those are deflated by zlib too and the shorter stream kept. The buffers
// are kept from one file to the next.
#pragma once

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <memory>

#include "codec/zhandle.h"

namespace qv {

// Files up to this size are deflated by both libraries.
inline constexpr uint32_t kDeflateBothLimit = 4096;

struct WholeDeflater : ZEngine {
  std::unique_ptr<uint8_t[]> input;  // limit bytes
  uint32_t limit = 0;
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> output;  // outputSize bytes
  size_t outputSize = 0;
  libdeflate_compressor* compressor = nullptr;
  z_stream small{};         // zlib's, for the small files
  int smallWindowBits = 0;  // 0: not made yet
  uint8_t smallOutput[kDeflateBothLimit + 64];
  ~WholeDeflater() override {
    libdeflate_free_compressor(compressor);
    if (smallWindowBits != 0) deflateEnd(&small);
  }
};

// The kept deflater, or a new one for zHandleState.deflateWholeLimit bytes;
// null when there is no memory for it.
std::unique_ptr<WholeDeflater> TakeWholeDeflater();
// Empties whole and keeps it for the next file.
void KeepWholeDeflater(std::unique_ptr<WholeDeflater> whole);
// Deflates whole's input into its output, with the zlib wrapper unless raw.
// The number of bytes made; 0 when the library failed.
size_t DeflateWhole(WholeDeflater& whole, bool raw);

}  // namespace qv
