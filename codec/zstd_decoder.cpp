#include <zstd.h>
#include <zstd_errors.h>

#include "codec/stream_decoder.h"

namespace qv {

namespace {

constexpr uint32_t kFrameMagic = 0xFD2FB528;
constexpr uint32_t kSkippableMagic = 0x184D2A50;  // low 4 bits free
constexpr uint32_t kSkippableMask = 0xFFFFFFF0;

class ZstdDecoder : public StreamDecoder {
 public:
  explicit ZstdDecoder(DecoderSource source) : StreamDecoder(std::move(source)), stream_(ZSTD_createDStream()) {}
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }
  bool Start() { return stream_ != nullptr && !ZSTD_isError(ZSTD_initDStream(stream_)); }

 protected:
  DecodeResult Decode(uint8_t* out, uint32_t n, uint32_t& got) override {
    DecodeResult failure = DecodeResult::More;
    while (got < n) {
      if (!Refill(failure)) return failure;
      // Between frames: another frame, or the end of the member's data.
      if (frameDone_ && (available_ == 0 || !StartsFrame())) return DecodeResult::End;
      ZSTD_inBuffer in{next_, available_, 0};
      ZSTD_outBuffer output{out, n, got};
      const size_t result = ZSTD_decompressStream(stream_, &output, &in);
      // Output the library still holds comes without input.
      const bool progress = in.pos > 0 || output.pos > got;
      got = static_cast<uint32_t>(output.pos);
      next_ += in.pos;
      available_ -= static_cast<uint32_t>(in.pos);
      if (ZSTD_isError(result)) {
        if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) return DecodeResult::NoMemory;
        message = ZSTD_getErrorName(result);
        return DecodeResult::Damaged;
      }
      frameDone_ = result == 0;
      if (!frameDone_ && !progress && ended_) return DecodeResult::Truncated;
    }
    return DecodeResult::More;
  }

 private:
  // As far as the input shows it.
  bool StartsFrame() const {
    uint32_t magic = 0;
    const uint32_t check = available_ < 4 ? available_ : 4;
    for (uint32_t i = 0; i < check; ++i) magic |= uint32_t{next_[i]} << (8 * i);
    const uint32_t mask = check == 4 ? 0xFFFFFFFF : (uint32_t{1} << (8 * check)) - 1;
    return (magic & mask) == (kFrameMagic & mask) || (magic & mask & kSkippableMask) == (kSkippableMagic & mask);
  }
  ZSTD_DStream* stream_;
  bool frameDone_ = false;
};

}  // namespace

std::unique_ptr<StreamDecoder> OpenZstdDecoder(DecoderSource source) {
  auto decoder = std::make_unique<ZstdDecoder>(std::move(source));
  if (!decoder->Start()) return nullptr;
  return decoder;
}

}  // namespace qv
