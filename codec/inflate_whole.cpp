/*
 * Finishes a stream in one libdeflate call when its stated size fits the output. The decompressor
 * is made at the first such stream and kept with the engine for later ones.
 */
#include <libdeflate.h>

#include "codec/inflate_engine.h"

namespace qv {

InflateEngine::~InflateEngine() {
  if (whole != nullptr) libdeflate_free_decompressor(whole);
}

bool InflateWhole(InflateEngine& engine, uint8_t*& out, uint32_t& outAvail) {
  if (engine.expected < 0 || engine.expected > outAvail) return false;
  if (engine.whole == nullptr) engine.whole = libdeflate_alloc_decompressor();
  if (engine.whole == nullptr) return false;
  size_t taken = 0;
  size_t made = 0;
  const libdeflate_result result =
      engine.raw
          ? libdeflate_deflate_decompress_ex(engine.whole, engine.nextIn, engine.availIn, out, outAvail, &taken, &made)
          : libdeflate_zlib_decompress_ex(engine.whole, engine.nextIn, engine.availIn, out, outAvail, &taken, &made);
  // Nothing in the engine has moved yet, so RunInflate can take the same input from its first byte
  // and overwrite what was left in out.
  if (result != LIBDEFLATE_SUCCESS) return false;
  engine.nextIn += taken;
  engine.availIn -= static_cast<uint32_t>(taken);
  engine.totalIn += taken;
  out += made;
  outAvail -= static_cast<uint32_t>(made);
  engine.ended = true;
  return true;
}

}  // namespace qv
