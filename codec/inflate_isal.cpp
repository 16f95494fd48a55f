#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include "codec/inflate_engine.h"

namespace qv {

namespace {

struct IsalInflater : InflateEngine {
  inflate_state state;
};

// ISA-L's failures in zlib's words, as near as its codes tell.
const char* FailureText(int code) {
  switch (code) {
    case ISAL_INVALID_BLOCK: return "invalid block type or header";
    case ISAL_INVALID_SYMBOL: return "invalid literal/length or distance code";
    case ISAL_INVALID_LOOKBACK: return "invalid distance too far back";
    case ISAL_INVALID_WRAPPER: return "incorrect header check";
    case ISAL_UNSUPPORTED_METHOD: return "unknown compression method";
    case ISAL_INCORRECT_CHECKSUM: return "incorrect data check";
    default: return "invalid compressed data";
  }
}

}  // namespace

std::unique_ptr<InflateEngine> NewInflateEngine() { return std::make_unique<IsalInflater>(); }

int32_t StartInflate(InflateEngine& engine, bool raw) {
  auto& e = static_cast<IsalInflater&>(engine);
  isal_inflate_init(&e.state);
  e.state.crc_flag = raw ? ISAL_DEFLATE : ISAL_ZLIB;
  return Z_OK;
}

int32_t RunInflate(InflateEngine& engine, uint8_t*& out, uint32_t& outAvail, bool finish, const char*& message) {
  auto& e = static_cast<IsalInflater&>(engine);
  inflate_state& s = e.state;
  if (s.block_state == ISAL_BLOCK_FINISH) return Z_STREAM_END;
  s.next_in = const_cast<uint8_t*>(e.nextIn);
  s.avail_in = e.availIn;
  s.next_out = out;
  s.avail_out = outAvail;
  const int r = isal_inflate(&s);
  // At the end of the stream ISA-L may give back what it had read ahead,
  // more than this call took.
  const int64_t taken = static_cast<int64_t>(e.availIn) - s.avail_in;
  const uint32_t made = outAvail - s.avail_out;
  e.totalIn += static_cast<uint64_t>(taken);
  e.nextIn = s.next_in;
  e.availIn = s.avail_in;
  out = s.next_out;
  outAvail = s.avail_out;
  if (r == ISAL_NEED_DICT) return Z_NEED_DICT;
  if (r < 0) {
    message = FailureText(r);
    return Z_DATA_ERROR;
  }
  if (s.block_state == ISAL_BLOCK_FINISH) {
    // Whole bytes still in the bit buffer were read ahead, not taken.
    e.totalIn -= static_cast<uint64_t>(s.read_in_length / 8);
    return Z_STREAM_END;
  }
  // zlib's finish asks for the whole rest at once.
  if (finish || (taken == 0 && made == 0)) return Z_BUF_ERROR;
  return Z_OK;
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
}

}  // namespace qv
