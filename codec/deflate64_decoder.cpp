// Deflate64: deflate with a 64 KiB window, length code 285 taking 16 extra
// bits and distance codes 30 and 31 in use. No Debian library reads it.
#include <algorithm>
#include <array>
#include <cstring>

#include "codec/stream_decoder.h"

namespace qv {

namespace {

constexpr int kMaxBits = 15;
constexpr uint32_t kWindowSize = uint32_t{1} << 17;  // 64 KiB of history and the longest match not yet given out
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr uint32_t kHistory = 65536;
constexpr int kLiteralCodes = 288;
constexpr int kDistanceCodes = 32;
constexpr int kEndOfBlock = 256;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr uint32_t kDistanceBase[kDistanceCodes] = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistanceExtra[kDistanceCodes] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code as one table indexed by the next kMaxBits bits
// of input (deflate sends codes from their first bit, so the table holds
// them bit-reversed). An entry is the symbol and its code length; length 0
// marks bits no code begins with.
struct HuffmanTable {
  struct Entry {
    uint16_t symbol;
    uint8_t length;
  };
  std::array<Entry, 1u << kMaxBits> entries;
  // False when the lengths over-subscribe the code.
  bool Build(const uint8_t* lengths, int count) {
    int perLength[kMaxBits + 1] = {};
    for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
    perLength[0] = 0;
    int left = 1;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
      left = (left << 1) - perLength[bits];
      if (left < 0) return false;
    }
    uint32_t next[kMaxBits + 2] = {};
    for (int bits = 1; bits <= kMaxBits; ++bits) next[bits + 1] = (next[bits] + perLength[bits]) << 1;
    entries.fill(Entry{0, 0});
    for (int symbol = 0; symbol < count; ++symbol) {
      const int bits = lengths[symbol];
      if (bits == 0) continue;
      const uint32_t code = next[bits]++;
      uint32_t reversed = 0;
      for (int i = 0; i < bits; ++i) reversed |= ((code >> i) & 1u) << (bits - 1 - i);
      for (uint32_t at = reversed; at < entries.size(); at += 1u << bits) {
        entries[at] = Entry{static_cast<uint16_t>(symbol), static_cast<uint8_t>(bits)};
      }
    }
    return true;
  }
};

class Deflate64Decoder : public StreamDecoder {
 public:
  explicit Deflate64Decoder(DecoderSource source)
      : StreamDecoder(std::move(source)),
        window_(new uint8_t[kWindowSize]),
        literals_(new HuffmanTable),
        distances_(new HuffmanTable) {}

 protected:
  DecodeResult Decode(uint8_t* out, uint32_t n, uint32_t& got) override {
    while (got < n) {
      if (pending_ > 0) {
        Deliver(out, n, got);
        continue;
      }
      if (state_ == State::Done) return DecodeResult::End;
      // What was made before a failure is given out first.
      if (stopped_ != DecodeResult::More) return stopped_;
      const DecodeResult result = Step();
      if (result == DecodeResult::End) {
        state_ = State::Done;
      } else if (result != DecodeResult::More) {
        stopped_ = result;
      }
    }
    // The end is told at once when nothing is left to give.
    if (pending_ > 0) return DecodeResult::More;
    return state_ == State::Done ? DecodeResult::End : stopped_;
  }

 private:
  enum class State { Header, Stored, Codes, Done };

  // Makes count bits (at most 32 - 8) ready; false at the end of the data.
  bool Need(int count) {
    while (bitCount_ < count) {
      if (available_ == 0) {
        DecodeResult failure = DecodeResult::More;
        if (!Refill(failure)) {
          failure_ = failure;
          return false;
        }
        if (available_ == 0) {
          failure_ = DecodeResult::Truncated;
          return false;
        }
      }
      bits_ |= uint32_t{*next_++} << bitCount_;
      --available_;
      bitCount_ += 8;
    }
    return true;
  }
  uint32_t Take(int count) {
    const uint32_t value = bits_ & ((uint32_t{1} << count) - 1);
    bits_ >>= count;
    bitCount_ -= count;
    return value;
  }
  // Bits as they come: false (failure_ set) at the end of the data.
  bool Bits(int count, uint32_t& value) {
    if (!Need(count)) return false;
    value = Take(count);
    return true;
  }

  // The next symbol of table: false at a failure (failure_ set).
  bool Symbol(const HuffmanTable& table, int& symbol) {
    // At the end of the data fewer bits than the longest code may be left.
    if (!Need(kMaxBits)) {
      if (failure_ != DecodeResult::Truncated) return false;
      failure_ = DecodeResult::More;
    }
    const HuffmanTable::Entry& entry = table.entries[bits_ & ((1u << kMaxBits) - 1)];
    if (entry.length == 0) return Fail("invalid code");
    if (entry.length > bitCount_) {
      failure_ = DecodeResult::Truncated;
      return false;
    }
    Take(entry.length);
    symbol = entry.symbol;
    return true;
  }

  bool Fail(const char* why) {
    message = why;
    failure_ = DecodeResult::Damaged;
    return false;
  }

  void Put(uint8_t byte) {
    window_[written_ & kWindowMask] = byte;
    ++written_;
    ++pending_;
  }

  void Deliver(uint8_t* out, uint32_t n, uint32_t& got) {
    while (pending_ > 0 && got < n) {
      const uint32_t from = static_cast<uint32_t>((written_ - pending_) & kWindowMask);
      uint32_t count = std::min({pending_, n - got, kWindowSize - from});
      std::memcpy(out + got, window_.get() + from, count);
      got += count;
      pending_ -= count;
    }
  }

  // One piece of work: a block header, part of a stored block or one symbol.
  DecodeResult Step() {
    failure_ = DecodeResult::More;
    bool ok = false;
    switch (state_) {
      case State::Header: ok = ReadHeader(); break;
      case State::Stored: ok = CopyStored(); break;
      case State::Codes: ok = DecodeSymbol(); break;
      case State::Done: return DecodeResult::End;
    }
    if (!ok) return failure_;
    if (state_ == State::Header && lastBlock_) {
      // Whole bytes read ahead into the bit buffer are not the stream's.
      unused_ = static_cast<uint32_t>(bitCount_ / 8);
      return DecodeResult::End;
    }
    return DecodeResult::More;
  }

  bool ReadHeader() {
    uint32_t header = 0;
    if (!Bits(3, header)) return false;
    lastBlock_ = header & 1;
    switch (header >> 1) {
      case 0: {
        Take(bitCount_ % 8);
        uint32_t length = 0, complement = 0;
        if (!Bits(16, length) || !Bits(16, complement)) return false;
        if ((length ^ 0xFFFF) != complement) return Fail("invalid stored block lengths");
        storedLeft_ = length;
        state_ = State::Stored;
        return true;
      }
      case 1:
        BuildFixed();
        state_ = State::Codes;
        return true;
      case 2:
        if (!ReadDynamic()) return false;
        state_ = State::Codes;
        return true;
      default: return Fail("invalid block type");
    }
  }

  bool CopyStored() {
    // Bytes already in the bit buffer come first, then the input as it is.
    while (storedLeft_ > 0) {
      if (bitCount_ >= 8) {
        Put(static_cast<uint8_t>(Take(8)));
        --storedLeft_;
        continue;
      }
      if (available_ == 0) {
        if (!Need(8)) return false;
        continue;
      }
      const uint32_t count =
          std::min({storedLeft_, available_, kWindowSize - static_cast<uint32_t>(written_ & kWindowMask)});
      std::memcpy(window_.get() + (written_ & kWindowMask), next_, count);
      next_ += count;
      available_ -= count;
      written_ += count;
      pending_ += count;
      storedLeft_ -= count;
      return true;  // given out before more is copied
    }
    state_ = State::Header;
    return true;
  }

  void BuildFixed() {
    uint8_t lengths[kLiteralCodes + kDistanceCodes];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    std::memset(lengths + kLiteralCodes, 5, kDistanceCodes);
    literals_->Build(lengths, kLiteralCodes);
    distances_->Build(lengths + kLiteralCodes, kDistanceCodes);
  }

  bool ReadDynamic() {
    uint32_t literalCount = 0, distanceCount = 0, lengthCount = 0;
    if (!Bits(5, literalCount) || !Bits(5, distanceCount) || !Bits(4, lengthCount)) return false;
    literalCount += 257;
    distanceCount += 1;
    lengthCount += 4;
    uint8_t codeLengths[19] = {};
    for (uint32_t i = 0; i < lengthCount; ++i) {
      uint32_t bits = 0;
      if (!Bits(3, bits)) return false;
      codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(bits);
    }
    // The code-length code is read through the literal table.
    if (!literals_->Build(codeLengths, 19)) return Fail("invalid code lengths set");
    uint8_t lengths[kLiteralCodes + kDistanceCodes] = {};
    const uint32_t total = literalCount + distanceCount;
    for (uint32_t at = 0; at < total;) {
      int symbol = 0;
      if (!Symbol(*literals_, symbol)) return false;
      if (symbol < 16) {
        lengths[at++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint32_t repeat = 0;
      uint8_t value = 0;
      if (symbol == 16) {
        if (at == 0) return Fail("invalid bit length repeat");
        value = lengths[at - 1];
        if (!Bits(2, repeat)) return false;
        repeat += 3;
      } else if (symbol == 17) {
        if (!Bits(3, repeat)) return false;
        repeat += 3;
      } else {
        if (!Bits(7, repeat)) return false;
        repeat += 11;
      }
      if (at + repeat > total) return Fail("invalid bit length repeat");
      while (repeat-- > 0) lengths[at++] = value;
    }
    if (lengths[kEndOfBlock] == 0) return Fail("invalid code -- missing end-of-block");
    if (!literals_->Build(lengths, static_cast<int>(literalCount))) return Fail("invalid literal/lengths set");
    if (!distances_->Build(lengths + literalCount, static_cast<int>(distanceCount))) {
      return Fail("invalid distances set");
    }
    return true;
  }

  bool DecodeSymbol() {
    int symbol = 0;
    if (!Symbol(*literals_, symbol)) return false;
    if (symbol < kEndOfBlock) {
      Put(static_cast<uint8_t>(symbol));
      return true;
    }
    if (symbol == kEndOfBlock) {
      state_ = State::Header;
      return true;
    }
    const int lengthCode = symbol - 257;
    if (lengthCode >= 29) return Fail("invalid literal/length code");
    uint32_t extra = 0;
    if (!Bits(kLengthExtra[lengthCode], extra)) return false;
    const uint32_t length = kLengthBase[lengthCode] + extra;
    int distanceCode = 0;
    if (!Symbol(*distances_, distanceCode)) return false;
    if (!Bits(kDistanceExtra[distanceCode], extra)) return false;
    const uint32_t distance = kDistanceBase[distanceCode] + extra;
    if (distance > written_ || distance > kHistory) return Fail("invalid distance too far back");
    for (uint32_t i = 0; i < length; ++i) Put(window_[(written_ - distance) & kWindowMask]);
    return true;
  }

  std::unique_ptr<uint8_t[]> window_;
  std::unique_ptr<HuffmanTable> literals_;
  std::unique_ptr<HuffmanTable> distances_;
  uint64_t written_ = 0;  // bytes made so far
  uint32_t pending_ = 0;  // of them, not yet given out
  uint32_t bits_ = 0;
  int bitCount_ = 0;
  uint32_t storedLeft_ = 0;
  bool lastBlock_ = false;
  State state_ = State::Header;
  DecodeResult failure_ = DecodeResult::More;  // of the step under way
  DecodeResult stopped_ = DecodeResult::More;  // the failure that ended decoding
};

}  // namespace

std::unique_ptr<StreamDecoder> OpenDeflate64Decoder(DecoderSource source) {
  return std::make_unique<Deflate64Decoder>(std::move(source));
}

}  // namespace qv
