#include "codec/stream_decoder.h"

#include <utility>

namespace qv {

StreamDecoder::StreamDecoder(DecoderSource source)
    : source_(std::move(source)), input_(new uint8_t[kDecoderInputSize]) {}

DecodeResult StreamDecoder::Read(uint8_t* out, uint32_t n, uint32_t& got) {
  got = 0;
  if (final_ != DecodeResult::More) return final_;
  const DecodeResult result = Decode(out, n, got);
  if (result != DecodeResult::More) final_ = result;
  return result;
}

bool StreamDecoder::Refill(DecodeResult& failure) {
  if (available_ > 0 || ended_) return true;
  uint32_t count = kDecoderInputSize;
  sourceResult = source_(input_.get(), count);
  if (sourceResult != 0) {
    failure = DecodeResult::SourceFailed;
    return false;
  }
  // A count the buffer cannot hold would have the library read past it.
  if (count > kDecoderInputSize) {
    failure = DecodeResult::Damaged;
    return false;
  }
  next_ = input_.get();
  available_ = count;
  taken_ += count;
  ended_ = count == 0;
  return true;
}

}  // namespace qv
