// The inflater under the adapter: ISA-L's (inflate_isal.cpp) or zlib's
// (inflate_zlib.cpp), one of them per build (QVZIP_INFLATE). Both answer in
// zlib's codes and words, so that callers read the same results either way.
//
// A stream whose output is known to fit the first read, and whose
// compressed bytes all come with the first buffer, is inflated in one call
// by libdeflate instead (inflate_whole.cpp), which takes about half the
// others' instructions on a stream of a few hundred bytes, mostly in making
// its tables. Any stream it cannot finish there, damaged ones included,
// goes to the inflater from its start, which then says what it says today.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/zhandle.h"

struct libdeflate_decompressor;

namespace qv {

struct InflateEngine : ZEngine {
  const uint8_t* nextIn = nullptr;
  uint32_t availIn = 0;
  uint64_t totalIn = 0;
  bool raw = false;
  int64_t expected = -1;  // the stream's output size as its caller knows it; -1 unknown
  bool filled = false;    // the first buffer of input has come
  bool ended = false;     // inflated in one call, to its end
  libdeflate_decompressor* whole = nullptr;
  ~InflateEngine() override;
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

// Inflates the stream in the engine's input into out in one call when it
// may and can: true when the stream ended there, with the input and out
// moved past it. False leaves the input as it was.
bool InflateWhole(InflateEngine& engine, uint8_t*& out, uint32_t& outAvail);

}  // namespace qv
