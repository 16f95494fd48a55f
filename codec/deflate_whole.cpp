/*
 * Deflates data held whole in memory, with zlib for small sizes and with libdeflate for larger
 * ones or when zlib fails. The caller takes a deflater, fills input and size up to limit, calls
 * DeflateWhole, and hands the object back through KeepWholeDeflater for reuse. The returned bytes
 * lie inside the deflater, so they last only until it is used again or destroyed.
 */
#include "codec/deflate_whole.h"

#include <new>
#include <utility>

#include "codec/big_endian.h"

namespace qv {

namespace {

// zlib's stream of a small file at its default settings into smallOutput;
// its length, 0 when zlib failed.
size_t ZlibSmall(WholeDeflater& whole, bool raw) {
  z_stream& z = whole.small;
  const int windowBits = raw ? -MAX_WBITS : MAX_WBITS;
  // A stream already opened for the same format is just reset. Zero means none is open, so a
  // failed init below is not ended later.
  if (whole.smallWindowBits != windowBits) {
    if (whole.smallWindowBits != 0) deflateEnd(&z);
    whole.smallWindowBits = 0;
    z = z_stream{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
    whole.smallWindowBits = windowBits;
  } else if (deflateReset(&z) != Z_OK) {
    return 0;
  }
  z.next_in = whole.input.get();
  z.avail_in = whole.size;
  z.next_out = whole.smallOutput;
  z.avail_out = sizeof whole.smallOutput;
  // Anything but Z_STREAM_END, such as output too long for smallOutput, gives 0 and sends the
  // caller on to libdeflate.
  return deflate(&z, Z_FINISH) == Z_STREAM_END ? z.total_out : 0;
}

}  // namespace

std::unique_ptr<WholeDeflater> TakeWholeDeflater() {
  std::unique_ptr<ZEngine> kept = std::move(zHandleState.spareWholeDeflate);
  const uint32_t limit = zHandleState.deflateWholeLimit;
  auto* found = dynamic_cast<WholeDeflater*>(kept.get());
  // A spare with another limit has buffers of the wrong size; kept frees it on return.
  if (found != nullptr && found->limit == limit) {
    kept.release();
    return std::unique_ptr<WholeDeflater>(found);
  }
  auto whole = std::make_unique<WholeDeflater>();
  whole->compressor = libdeflate_alloc_compressor(kLibdeflateLevel);
  if (whole->compressor == nullptr) return nullptr;
  whole->limit = limit;
  whole->outputSize = sizeof kZlibHeader + libdeflate_deflate_compress_bound(whole->compressor, limit) + 4;
  // Not zeroed: the pages are touched only as far as the data goes.
  whole->input.reset(new (std::nothrow) uint8_t[limit]);
  whole->output.reset(new (std::nothrow) uint8_t[whole->outputSize]);
  if (!whole->input || !whole->output) return nullptr;
  return whole;
}

void KeepWholeDeflater(std::unique_ptr<WholeDeflater> whole) {
  whole->size = 0;
  zHandleState.spareWholeDeflate = std::move(whole);
}

const uint8_t* DeflateWhole(WholeDeflater& whole, bool raw, size_t& made) {
  if (whole.size > 0 && whole.size <= kDeflateSmallLimit) {
    made = ZlibSmall(whole, raw);
    if (made > 0) return whole.smallOutput;
  }
  uint8_t* out = whole.output.get();
  size_t room = whole.outputSize;
  if (!raw) {
    out[0] = kZlibHeader[0];
    out[1] = kZlibHeader[1];
    out += 2;
    // Two bytes of header and four of checksum are set aside.
    room -= 6;
  }
  made = sizeof kEmptyBlock;
  if (whole.size == 0) {
    out[0] = kEmptyBlock[0];
    out[1] = kEmptyBlock[1];
  } else {
    made = libdeflate_deflate_compress(whole.compressor, whole.input.get(), whole.size, out, room);
    if (made == 0) return nullptr;
  }
  if (!raw) {
    const uint32_t adler = libdeflate_adler32(1, whole.input.get(), whole.size);
    StoreBigEndian32(out + made, adler);
    // For 100 compressed bytes, the data fills offsets 2 to 101, the checksum 102 to 105, and made
    // becomes 106.
    made += 6;
  }
  return whole.output.get();
}

}  // namespace qv
