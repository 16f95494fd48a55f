// The decoders of the methods PKZIP members use besides stored and deflated:
// bzip2, LZMA, xz and Zstandard through their Debian libraries, Deflate64 our
// own. Each pulls compressed bytes through a DecoderSource and gives its
// output in pieces of the caller's size; its memory is what the method's
// window needs, whatever the size of the data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

inline constexpr uint32_t kDecoderInputSize = 32768;

// Puts up to count bytes of compressed data into buffer and sets count to
// the number put (0: the data has ended). 0 for success, anything else is
// the caller's own error code.
using DecoderSource = std::function<int32_t(uint8_t* buffer, uint32_t& count)>;

enum class DecodeResult {
  More,          // call again for more output
  End,           // the data is complete
  Damaged,       // message says how
  Truncated,     // the data ended before the stream did
  NoMemory,      // the stream asks for more memory than can be had
  SourceFailed,  // the source's code is in sourceResult
};

class StreamDecoder {
 public:
  explicit StreamDecoder(DecoderSource source);
  virtual ~StreamDecoder() = default;
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // Decodes up to n bytes into out and sets got to the number made. After a
  // result other than More, calling again gives the same result.
  DecodeResult Read(uint8_t* out, uint32_t n, uint32_t& got);
  // Bytes of compressed data the stream used, once it has ended.
  uint64_t Consumed() const { return taken_ - available_ - unused_; }
  int32_t sourceResult = 0;
  std::string message;  // for Damaged: the library's words, when it has any

 protected:
  // Decodes into out[0..n) from the input; the base refills the input and
  // remembers a final result.
  virtual DecodeResult Decode(uint8_t* out, uint32_t n, uint32_t& got) = 0;
  // Fills the input when it is empty: false with the result to give when the
  // source failed; at the end of the data, true with available_ 0 and ended_.
  bool Refill(DecodeResult& failure) { return Gather(1, failure); }
  // The same until at least want bytes (at most kDecoderInputSize) are
  // ready, or the data has ended: what the next bytes begin can be seen.
  bool Gather(uint32_t want, DecodeResult& failure);
  const uint8_t* next_ = nullptr;  // unread input
  uint32_t available_ = 0;
  bool ended_ = false;   // the source has no more
  uint32_t unused_ = 0;  // bytes taken from the input but not the stream's

 private:
  DecoderSource source_;
  std::unique_ptr<uint8_t[]> input_;
  uint64_t taken_ = 0;
  DecodeResult final_ = DecodeResult::More;
};

// A bzip2 member: one or more complete streams.
std::unique_ptr<StreamDecoder> OpenBzip2Decoder(DecoderSource source);
// A PKZIP LZMA member: its version and properties header, then raw LZMA.
// size is the uncompressed size, UINT64_MAX when not known; endMarker (the
// member's flag) says the data ends with an end marker, which is then what
// ends it. Without either the data cannot be read.
std::unique_ptr<StreamDecoder> OpenLzmaDecoder(DecoderSource source, uint64_t size, bool endMarker);
// An xz member: one complete .xz stream.
std::unique_ptr<StreamDecoder> OpenXzDecoder(DecoderSource source);
// A Zstandard member: one or more frames.
std::unique_ptr<StreamDecoder> OpenZstdDecoder(DecoderSource source);
// A Deflate64 member: raw deflate with a 64 KiB window.
std::unique_ptr<StreamDecoder> OpenDeflate64Decoder(DecoderSource source);

}  // namespace qv
