/*
 * Decompresses Zstandard data piece by piece into the caller's buffer, through one library stream
 * that lives as long as the decoder. OpenZstdDecoder builds the object and calls Start, which must
 * succeed before the first Decode. Decode runs frames that follow one another together into one
 * output, and frameDone_ carries the state between frames from one call to the next.
 */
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
      // frameDone_ starts false, so the first frame goes to the library without the magic test:
      // wrong bytes there come back as an error, not as End.
      if (!(frameDone_ ? Gather(4, failure) : Refill(failure))) return failure;
      // Between frames: another frame, or the end of the member's data.
      if (frameDone_ && !StartsFrame()) return DecodeResult::End;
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
    // A frame that ends exactly at n bytes still gives More; the next call that has room finds the
    // End.
    return DecodeResult::More;
  }

 private:
  bool StartsFrame() const {
    if (available_ < 4) return false;
    // Little-endian: the bytes 28 B5 2F FD give 0xFD2FB528. Without the cast, a high fourth byte
    // would be shifted into the sign bit of an int.
    const uint32_t magic = next_[0] | uint32_t{next_[1]} << 8 | uint32_t{next_[2]} << 16 | uint32_t{next_[3]} << 24;
    return magic == kFrameMagic || (magic & kSkippableMask) == kSkippableMagic;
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
