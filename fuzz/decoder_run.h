// What the decoder fuzz drivers share: the input given in pieces, and a
// decoder read to its end in pieces, with its checks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "codec/stream_decoder.h"

namespace decoderrun {

inline constexpr size_t kOutputCap = 1 << 20;

inline void Check(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define CHECK(x) decoderrun::Check((x), __LINE__)

struct Decoded {
  std::string output;  // at most about kOutputCap bytes
  qv::DecodeResult result = qv::DecodeResult::More;
  uint64_t consumed = 0;
};

// data[0..size) in pieces of at most piece bytes.
inline qv::DecoderSource Pieces(const uint8_t* data, size_t size, size_t piece) {
  auto at = std::make_shared<size_t>(0);
  return [=](uint8_t* buffer, uint32_t& count) {
    count = static_cast<uint32_t>(std::min<size_t>({count, piece, size - *at}));
    std::copy_n(data + *at, count, buffer);
    *at += count;
    return 0;
  };
}

// Reads the decoder (null: it could not be made) in pieces of outputPiece
// until it ends or fails, or kOutputCap is reached; inputSize bounds what
// it may say it used.
inline Decoded ReadAll(qv::StreamDecoder* decoder, uint32_t outputPiece, size_t inputSize) {
  Decoded run;
  if (decoder == nullptr) {
    run.result = qv::DecodeResult::NoMemory;
    return run;
  }
  std::string piece(outputPiece, '\0');
  while (run.result == qv::DecodeResult::More && run.output.size() < kOutputCap) {
    uint32_t got = 0;
    run.result = decoder->Read(reinterpret_cast<uint8_t*>(piece.data()), outputPiece, got);
    CHECK(got <= outputPiece);
    run.output.append(piece, 0, got);
    if (got == 0 && run.result == qv::DecodeResult::More) break;
  }
  run.consumed = decoder->Consumed();
  CHECK(run.consumed <= inputSize);
  return run;
}

}  // namespace decoderrun
