// A file deflated in one call (libdeflate), for data that fits a bounded
// buffer: it packs faster than zlib's stream, and smaller; beyond the bound
// the data goes on in pieces (deflate_pieces.h). Files of a few kilobytes
// go to zlib alone, on a kept state: libdeflate's setup costs more than it
// saves on them and at times packs them larger. The buffers are kept from
// one file to the next, but for a file that outgrows them.
#pragma once

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <memory>

#include "codec/zhandle.h"

namespace qv {

// Files up to this size are deflated by zlib.
inline constexpr uint32_t kDeflateSmallLimit = 4096;
// libdeflate's level: the lowest that packs no larger than zlib's default
// on text and binaries beyond a few kilobytes, still well over twice as fast.
inline constexpr int kLibdeflateLevel = 7;
// zlib's own header for its default level, so that packs begin as before.
inline constexpr uint8_t kZlibHeader[2] = {0x78, 0x9C};
// No data: one empty block of fixed codes, zlib's shortest stream.
inline constexpr uint8_t kEmptyBlock[2] = {0x03, 0x00};

struct WholeDeflater : ZEngine {
  std::unique_ptr<uint8_t[]> input;  // limit bytes
  uint32_t limit = 0;
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> output;  // outputSize bytes
  size_t outputSize = 0;
  libdeflate_compressor* compressor = nullptr;
  z_stream small{};         // zlib's, for the small files
  int smallWindowBits = 0;  // 0: not made yet
  uint8_t smallOutput[kDeflateSmallLimit + 64];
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
// Deflates whole's input, with the zlib wrapper unless raw: the stream, of
// made bytes, in one of whole's buffers; null when the library failed.
const uint8_t* DeflateWhole(WholeDeflater& whole, bool raw, size_t& made);

}  // namespace qv
