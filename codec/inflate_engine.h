// The inflater under the adapter: ISA-L's (inflate_isal.cpp) or zlib's
// (inflate_zlib.cpp), one of them per build (QVZIP_INFLATE). Both answer in
// zlib's codes and words, so that callers read the same results either way.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/zhandle.h"

namespace qv {

struct InflateEngine : ZEngine {
  const uint8_t* nextIn = nullptr;
  uint32_t availIn = 0;
  uint64_t totalIn = 0;
};

// Null when the library could not have its state.
std::unique_ptr<InflateEngine> NewInflateEngine();
// Starts a new stream on engine, raw deflate or zlib-wrapped, whatever the
// one before it was; the caller sets the input. Z_OK or zlib's code.
int32_t StartInflate(InflateEngine& engine, bool raw);
// Inflates from nextIn into out, moving both; finish when no more input
// will come. Z_OK when it made progress, Z_STREAM_END at the end of the
// stream, Z_BUF_ERROR when it could make none, Z_DATA_ERROR with message
// set for damaged data.
int32_t RunInflate(InflateEngine& engine, uint8_t*& out, uint32_t& outAvail, bool finish, const char*& message);

}  // namespace qv
