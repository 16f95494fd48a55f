/*
 * Implements the inflater on one zlib stream that stays with its engine. StartInflate makes it
 * once and from then on resets it; RunInflate lends it the engine's input and the caller's output
 * for one call, then copies the new positions back.
 */
#include <zlib.h>

#include "codec/inflate_engine.h"

namespace qv {

namespace {

struct ZlibInflater : InflateEngine {
  z_stream stream{};
  int windowBits = 0;
  bool ready = false;
  ~ZlibInflater() override {
    if (ready) inflateEnd(&stream);
  }
};

}  // namespace

std::unique_ptr<InflateEngine> NewInflateEngine() { return std::make_unique<ZlibInflater>(); }

int32_t StartInflate(InflateEngine& engine, bool raw) {
  auto& z = static_cast<ZlibInflater&>(engine);
  const int windowBits = raw ? -MAX_WBITS : MAX_WBITS;
  int32_t result;
  if (!z.ready) {
    result = inflateInit2(&z.stream, windowBits);
    // Set on success alone: neither a reset nor inflateEnd may meet a state that was never made.
    z.ready = result == Z_OK;
  } else {
    result = z.windowBits == windowBits ? inflateReset(&z.stream) : inflateReset2(&z.stream, windowBits);
  }
  z.windowBits = windowBits;
  return result;
}

int32_t RunInflate(InflateEngine& engine, uint8_t*& out, uint32_t& outAvail, bool finish, const char*& message) {
  auto& z = static_cast<ZlibInflater&>(engine);
  z.stream.next_in = const_cast<Bytef*>(z.nextIn);
  z.stream.avail_in = z.availIn;
  z.stream.next_out = out;
  z.stream.avail_out = outAvail;
  // A text found after the call is then this call's own; without one, message keeps what it held.
  z.stream.msg = nullptr;
  const int32_t r = inflate(&z.stream, finish ? Z_FINISH : Z_SYNC_FLUSH);
  z.totalIn += z.availIn - z.stream.avail_in;
  z.nextIn = z.stream.next_in;
  z.availIn = z.stream.avail_in;
  out = z.stream.next_out;
  outAvail = z.stream.avail_out;
  if (z.stream.msg != nullptr) message = z.stream.msg;
  return r;
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), size));
}

}  // namespace qv
