#include "codec/stream_decoder.h"

#include <cstring>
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

bool StreamDecoder::Gather(uint32_t want, DecodeResult& failure) {
  if (available_ >= want || ended_) return true;
  // What is left moves to the front, the rest of the buffer is filled.
  if (available_ > 0 && next_ != input_.get()) std::memmove(input_.get(), next_, available_);
  next_ = input_.get();
  while (available_ < want && !ended_) {
    uint32_t count = kDecoderInputSize - available_;
    const uint32_t room = count;
    sourceResult = source_(input_.get() + available_, count);
    if (sourceResult != 0) {
      failure = DecodeResult::SourceFailed;
      return false;
    }
    // A count the buffer cannot hold would have the library read past it.
    if (count > room) {
      failure = DecodeResult::Damaged;
      return false;
    }
    available_ += count;
    taken_ += count;
    ended_ = count == 0;
  }
  return true;
}

}  // namespace qv
