/*
 * Decodes bzip2 data through libbz2, including several streams laid end to end. Each turn of
 * Decode gets input from the base class, lends libbz2 the unread bytes and the room left in out,
 * then takes both positions back into next_, available_ and got. After a stream's end, the next
 * four bytes decide whether another one begins. Start has to succeed before Decode runs;
 * OpenBzip2Decoder sees to that.
 */
#include <bzlib.h>

#include <cstring>

#include "codec/stream_decoder.h"

namespace qv {

namespace {

class Bzip2Decoder : public StreamDecoder {
 public:
  explicit Bzip2Decoder(DecoderSource source) : StreamDecoder(std::move(source)) {}
  ~Bzip2Decoder() override {
    if (open_) BZ2_bzDecompressEnd(&stream_);
  }
  bool Start() {
    // Null allocator pointers make libbz2 use malloc and free. If the init fails, open_ stays
    // false and the destructor does not end the stream a second time.
    stream_ = bz_stream{};
    open_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
    return open_;
  }

 protected:
  DecodeResult Decode(uint8_t* out, uint32_t n, uint32_t& got) override {
    DecodeResult failure = DecodeResult::More;
    while (got < n) {
      if (!(streamDone_ ? Gather(4, failure) : Refill(failure))) return failure;
      if (streamDone_) {
        // Another stream may follow; anything else after one is not ours.
        if (!StartsStream()) return DecodeResult::End;
        BZ2_bzDecompressEnd(&stream_);
        if (!Start()) return DecodeResult::NoMemory;
        streamDone_ = false;
      }
      stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(next_));
      stream_.avail_in = available_;
      stream_.next_out = reinterpret_cast<char*>(out + got);
      stream_.avail_out = n - got;
      const int result = BZ2_bzDecompress(&stream_);
      // A decoded block is given out without input.
      const bool progress = stream_.avail_in != available_ || n - stream_.avail_out > got;
      // With n 100, got 40 and 25 bytes of room left over, got becomes 75.
      got = n - stream_.avail_out;
      next_ = reinterpret_cast<const uint8_t*>(stream_.next_in);
      available_ = stream_.avail_in;
      if (result == BZ_STREAM_END) {
        streamDone_ = true;
      } else if (result == BZ_OK && !progress && ended_) {
        // No input is left to come and this call neither read nor wrote, so another call could not
        // finish the stream.
        return DecodeResult::Truncated;
      } else if (result == BZ_MEM_ERROR) {
        return DecodeResult::NoMemory;
      } else if (result != BZ_OK) {
        message = result == BZ_DATA_ERROR_MAGIC ? "not bzip2 data" : "bzip2 data error";
        return DecodeResult::Damaged;
      }
    }
    return DecodeResult::More;
  }

 private:
  // The next bytes begin a stream: "BZh" and a level digit.
  bool StartsStream() const {
    return available_ >= 4 && std::memcmp(next_, "BZh", 3) == 0 && next_[3] >= '1' && next_[3] <= '9';
  }
  bz_stream stream_{};
  bool open_ = false;
  bool streamDone_ = false;
};

}  // namespace

std::unique_ptr<StreamDecoder> OpenBzip2Decoder(DecoderSource source) {
  auto decoder = std::make_unique<Bzip2Decoder>(std::move(source));
  if (!decoder->Start()) return nullptr;
  return decoder;
}

}  // namespace qv
