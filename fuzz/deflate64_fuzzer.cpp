// Feeds arbitrary data to the Deflate64 decoder in pieces of varying size
// and reads it in pieces of another size: it may only end, stop short or
// call the data damaged, never read or write out of bounds; the same input
// in other pieces gives the same output and result.
//
// First byte: input piece size; second byte: output piece size.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/stream_decoder.h"

namespace {

constexpr size_t kOutputCap = 1 << 20;

void Check(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define CHECK(x) Check((x), __LINE__)

struct Decoded {
  std::string output;
  qv::DecodeResult result = qv::DecodeResult::More;
  uint64_t consumed = 0;
};

Decoded Decode(const uint8_t* data, size_t size, size_t inputPiece, uint32_t outputPiece) {
  size_t at = 0;
  auto decoder = qv::OpenDeflate64Decoder([&](uint8_t* buffer, uint32_t& count) {
    count = static_cast<uint32_t>(std::min<size_t>({count, inputPiece, size - at}));
    std::copy_n(data + at, count, buffer);
    at += count;
    return 0;
  });
  Decoded run;
  std::string piece(outputPiece, '\0');
  while (run.result == qv::DecodeResult::More && run.output.size() < kOutputCap) {
    uint32_t got = 0;
    run.result = decoder->Read(reinterpret_cast<uint8_t*>(piece.data()), outputPiece, got);
    CHECK(got <= outputPiece);
    run.output.append(piece, 0, got);
    if (got == 0 && run.result == qv::DecodeResult::More) break;
  }
  run.consumed = decoder->Consumed();
  CHECK(run.consumed <= size);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t inputPiece = 1 + data[0] * 131 % qv::kDecoderInputSize;
  const uint32_t outputPiece = 1 + data[1] * data[1] * 5u;
  const Decoded run = Decode(data + 2, size - 2, inputPiece, outputPiece);
  const Decoded whole = Decode(data + 2, size - 2, qv::kDecoderInputSize, 65536);
  if (run.output.size() < kOutputCap && whole.output.size() < kOutputCap) {
    CHECK(run.result == whole.result);
    CHECK(run.output == whole.output);
    if (run.result == qv::DecodeResult::End) CHECK(run.consumed == whole.consumed);
  } else {
    const size_t n = std::min(run.output.size(), whole.output.size());
    CHECK(run.output.compare(0, n, whole.output, 0, n) == 0);
  }
  return 0;
}
