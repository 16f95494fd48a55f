// LZMA and xz members, both through liblzma.
#include <lzma.h>

#include <algorithm>
#include <string>

#include "codec/stream_decoder.h"

namespace qv {

namespace {

constexpr uint32_t kLzmaHeaderSize = 4;      // version (2 bytes), size of the properties (2)
constexpr uint32_t kLzmaPropertiesSize = 5;  // lc/lp/pb, dictionary size
constexpr uint32_t kMinDictionary = 4096;    // liblzma's least
// Above what any maker writes (7-Zip's largest is 1.5 GiB): a damaged
// header must not have a huge window reserved.
constexpr uint64_t kMemoryLimit = uint64_t{1600} << 20;

// Decodes both formats in one loop over liblzma. With a PKZIP header, Decode first gathers its 9
// bytes and StartRaw sets the decoder up from the last five; for xz headerSize_ is 0, so StartXz
// must have succeeded before the first Decode.
class LzmaDecoder : public StreamDecoder {
 public:
  // size and endMarker for a PKZIP LZMA member, whose header comes first;
  // xz starts at once.
  LzmaDecoder(DecoderSource source, bool pkzipHeader, uint64_t size, bool endMarker)
      : StreamDecoder(std::move(source)),
        headerSize_(pkzipHeader ? kLzmaHeaderSize + kLzmaPropertiesSize : 0),
        size_(size),
        endMarker_(endMarker) {}
  ~LzmaDecoder() override { lzma_end(&stream_); }
  bool StartXz() { return lzma_stream_decoder(&stream_, kMemoryLimit, 0) == LZMA_OK; }

 protected:
  DecodeResult Decode(uint8_t* out, uint32_t n, uint32_t& got) override {
    DecodeResult failure = DecodeResult::More;
    // The header may arrive split over several refills or calls: headerRead_ keeps the place.
    while (headerRead_ < headerSize_) {
      if (!Refill(failure)) return failure;
      if (available_ == 0) return DecodeResult::Truncated;
      header_[headerRead_++] = *next_++;
      --available_;
      // The size is stored low byte first, so 5 reads as 5, 0. It is checked as soon as its second
      // byte is in.
      if (headerRead_ == kLzmaHeaderSize && (header_[2] != kLzmaPropertiesSize || header_[3] != 0)) {
        message = "unknown LZMA properties";
        return DecodeResult::Damaged;
      }
      if (headerRead_ == headerSize_) {
        const DecodeResult started = StartRaw();
        if (started != DecodeResult::More) return started;
      }
    }
    while (got < n) {
      if (!Refill(failure)) return failure;
      stream_.next_in = next_;
      stream_.avail_in = available_;
      stream_.next_out = out + got;
      stream_.avail_out = n - got;
      const lzma_ret result = lzma_code(&stream_, ended_ ? LZMA_FINISH : LZMA_RUN);
      // Compared before got and available_ take their new values below.
      const bool progress = stream_.avail_in != available_ || stream_.avail_out != n - got;
      got = n - static_cast<uint32_t>(stream_.avail_out);
      next_ = stream_.next_in;
      available_ = static_cast<uint32_t>(stream_.avail_in);
      switch (result) {
        case LZMA_OK:
          // Once the input has ended, a call that moves nothing will not be helped by another.
          // Before that, the loop goes back to refill.
          if (ended_ && !progress) return DecodeResult::Truncated;
          break;
        case LZMA_STREAM_END: return DecodeResult::End;
        case LZMA_BUF_ERROR: return DecodeResult::Truncated;
        case LZMA_MEM_ERROR:
        case LZMA_MEMLIMIT_ERROR: return DecodeResult::NoMemory;
        case LZMA_FORMAT_ERROR: message = "not xz data"; return DecodeResult::Damaged;
        case LZMA_OPTIONS_ERROR: message = "unsupported options"; return DecodeResult::Damaged;
        default: message = "LZMA data error"; return DecodeResult::Damaged;
      }
    }
    return DecodeResult::More;
  }

 private:
  DecodeResult StartRaw() {
    const uint8_t* p = header_ + kLzmaHeaderSize;
    // The byte packs (pb * 5 + lp) * 9 + lc, so 225 and above fit no triple. 93 gives lc 3, then
    // 10 is left: lp 0, pb 2.
    uint32_t mode = p[0];
    if (mode >= 9 * 5 * 5) {
      message = "unknown LZMA properties";
      return DecodeResult::Damaged;
    }
    lzma_options_lzma options{};
    options.lc = mode % 9;
    mode /= 9;
    options.lp = mode % 5;
    options.pb = mode / 5;
    uint64_t dictionary = p[1] | uint32_t{p[2]} << 8 | uint32_t{p[3]} << 16 | uint32_t{p[4]} << 24;
    // No match reaches further back than the data is long.
    if (size_ != UINT64_MAX) dictionary = std::min(dictionary, size_);
    // Tested after the clamp, so that an oversized field does not fail a small member: 0xFFFFFFFF
    // with a size of 1000000 becomes 1000000. When the size is UINT64_MAX the field stands, and
    // here gives NoMemory.
    if (dictionary > kMemoryLimit) return DecodeResult::NoMemory;
    // The limit is below 4 GiB, so the cast loses nothing.
    options.dict_size = std::max<uint32_t>(static_cast<uint32_t>(dictionary), kMinDictionary);
    // The end marker, when there is one, ends the data; the caller checks
    // the size.
    const uint64_t size = endMarker_ ? UINT64_MAX : size_;
    // With no flag set, liblzma accepts an end marker only when the size is given as UINT64_MAX;
    // otherwise the data ends by count.
    options.ext_flags = 0;
    options.ext_size_low = static_cast<uint32_t>(size);
    options.ext_size_high = static_cast<uint32_t>(size >> 32);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_ret result = lzma_raw_decoder(&stream_, filters);
    if (result == LZMA_MEM_ERROR) return DecodeResult::NoMemory;
    // Some triples pass the test above and are refused here, such as lc 8 with lp 4: liblzma wants
    // lc + lp to be at most 4.
    if (result != LZMA_OK) {
      message = "unsupported LZMA properties";
      return DecodeResult::Damaged;
    }
    return DecodeResult::More;
  }

  lzma_stream stream_ = LZMA_STREAM_INIT;
  uint8_t header_[kLzmaHeaderSize + kLzmaPropertiesSize] = {};
  uint32_t headerSize_;
  uint32_t headerRead_ = 0;
  uint64_t size_;
  bool endMarker_;
};

}  // namespace

// liblzma is started only in Decode, once the header is read, so its refusals come as decode
// results and not as null.
std::unique_ptr<StreamDecoder> OpenLzmaDecoder(DecoderSource source, uint64_t size, bool endMarker) {
  return std::make_unique<LzmaDecoder>(std::move(source), true, size, endMarker);
}

std::unique_ptr<StreamDecoder> OpenXzDecoder(DecoderSource source) {
  // Only StartRaw reads the size and the marker flag, and it never runs without a header.
  auto decoder = std::make_unique<LzmaDecoder>(std::move(source), false, UINT64_MAX, true);
  if (!decoder->StartXz()) return nullptr;
  return decoder;
}

}  // namespace qv
