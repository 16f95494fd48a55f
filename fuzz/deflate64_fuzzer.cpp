// Feeds arbitrary data to the Deflate64 decoder in pieces of varying size
// and reads it in pieces of another size: it may only end, stop short or
// call the data damaged, never read or write out of bounds; the same input
// in other pieces gives the same output and result.
//
// First byte: input piece size; second byte: output piece size.
#include <cstdint>

#include "codec/stream_decoder.h"
#include "fuzz/decoder_run.h"

namespace {

using decoderrun::Decoded;

Decoded Decode(const uint8_t* data, size_t size, size_t inputPiece, uint32_t outputPiece) {
  auto decoder = qv::OpenDeflate64Decoder(decoderrun::Pieces(data, size, inputPiece));
  return decoderrun::ReadAll(decoder.get(), outputPiece, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t inputPiece = 1 + data[0] * 131 % qv::kDecoderInputSize;
  const uint32_t outputPiece = 1 + data[1] * data[1] * 5u;
  const Decoded run = Decode(data + 2, size - 2, inputPiece, outputPiece);
  const Decoded whole = Decode(data + 2, size - 2, qv::kDecoderInputSize, 65536);
  if (run.output.size() < decoderrun::kOutputCap && whole.output.size() < decoderrun::kOutputCap) {
    CHECK(run.result == whole.result);
    CHECK(run.output == whole.output);
    if (run.result == qv::DecodeResult::End) CHECK(run.consumed == whole.consumed);
  } else {
    const size_t n = std::min(run.output.size(), whole.output.size());
    CHECK(run.output.compare(0, n, whole.output, 0, n) == 0);
  }
  return 0;
}
