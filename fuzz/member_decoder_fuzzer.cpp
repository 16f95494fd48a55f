// Feeds arbitrary data to the decoders over bzip2, LZMA, xz and Zstandard
// in pieces of varying size: each may only end, stop short, run out of
// memory it may have or call the data damaged; the same input in other
// pieces gives the same output and result.
//
// First byte: the method (low 2 bits; LZMA's size and end marker from bits
// 2 and 3) and the input piece size; second byte: output piece size. The
// reader always knows an LZMA member's size, which bounds its dictionary.
#include <cstdint>
#include <memory>

#include "codec/stream_decoder.h"
#include "fuzz/decoder_run.h"

namespace {

using decoderrun::Decoded;

Decoded Decode(uint8_t mode, const uint8_t* data, size_t size, size_t inputPiece, uint32_t outputPiece) {
  qv::DecoderSource source = decoderrun::Pieces(data, size, inputPiece);
  std::unique_ptr<qv::StreamDecoder> decoder;
  switch (mode & 3) {
    case 0: decoder = qv::OpenBzip2Decoder(source); break;
    case 1: decoder = qv::OpenLzmaDecoder(source, (mode & 4) ? 100000 : 3000, mode & 8); break;
    case 2: decoder = qv::OpenXzDecoder(source); break;
    default: decoder = qv::OpenZstdDecoder(source); break;
  }
  return decoderrun::ReadAll(decoder.get(), outputPiece, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0] & 15;
  const size_t inputPiece = 1 + (data[0] >> 4) * 2111 % qv::kDecoderInputSize;
  const uint32_t outputPiece = 1 + data[1] * data[1] * 5u;
  const Decoded run = Decode(mode, data + 2, size - 2, inputPiece, outputPiece);
  const Decoded whole = Decode(mode, data + 2, size - 2, qv::kDecoderInputSize, 65536);
  const size_t n = std::min(run.output.size(), whole.output.size());
  CHECK(run.output.compare(0, n, whole.output, 0, n) == 0);
  if (run.output.size() < decoderrun::kOutputCap && whole.output.size() < decoderrun::kOutputCap) {
    // Where the input is cut may not tell a failure from a success.
    const bool failed = run.result != qv::DecodeResult::End && run.result != qv::DecodeResult::More;
    const bool wholeFailed = whole.result != qv::DecodeResult::End && whole.result != qv::DecodeResult::More;
    CHECK(failed == wholeFailed);
    if (!failed) CHECK(run.output == whole.output);
  }
  return 0;
}
