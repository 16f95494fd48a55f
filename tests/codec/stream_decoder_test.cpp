// The decoders of PKZIP's other methods on data made by the methods' own
// libraries: whole in small pieces of input and output, several streams or
// frames in a row, and data cut short or damaged.
#include "codec/stream_decoder.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <string>

namespace {

using qv::DecodeResult;

// Compresses repeatable text with the bzip2, xz and Zstandard libraries, writes Deflate64 by hand
// bit by bit, and reads it all back through qv::StreamDecoder. Cases pairs compressed strings with
// the text they stand for; Decode feeds one of them in through a callback and reads until the
// result is no longer More. The tests then look at the result, the output and the count of
// consumed bytes. The text generator starts from a fixed seed, so a shorter sample is the
// beginning of a longer one.
std::string Sample(size_t size) {
  std::string out;
  unsigned x = 7;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    out += "word" + std::to_string(x % 500) + (x % 7 == 0 ? "\n" : " ");
    // Now and then a raw high byte is mixed in, so the data is not purely ASCII.
    if (x % 11 == 0) out += static_cast<char>(x >> 24);
  }
  out.resize(size);
  return out;
}

std::string Bzip2(const std::string& data) {
  // The bound that bzip2 documents for its output: the input plus 1 percent plus 600 bytes.
  std::string out(data.size() + data.size() / 100 + 600, '\0');
  // Holds the room in out on the way in and the compressed size on the way back.
  unsigned length = static_cast<unsigned>(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.data()),
                                     static_cast<unsigned>(data.size()), 9, 0, 0),
            BZ_OK);
  out.resize(length);
  return out;
}

std::string Xz(const std::string& data) {
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  // The write position in out: it has to start at 0 and ends as the compressed size.
  size_t length = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(data.data()),
                                    data.size(), reinterpret_cast<uint8_t*>(out.data()), &length, out.size()),
            LZMA_OK);
  out.resize(length);
  return out;
}

// A PKZIP LZMA member: SDK version, the properties' size and the properties,
// then raw LZMA1, with or without the end marker.
std::string PkzipLzma(const std::string& data, bool endMarker) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  // Must agree with the last four header bytes below: 0, 0, 1, 0 is 65536, lowest byte first.
  options.dict_size = 1 << 16;
  // The filter keeps a pointer to options, so the fields set after this line still take effect.
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // Without the flag no end marker is written, and the size given to the decoder is then what
  // tells it where the data ends.
  options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  options.ext_size_low = UINT32_MAX;
  options.ext_size_high = UINT32_MAX;
  std::string out(data.size() + data.size() / 2 + 1024, '\0');
  size_t length = 0;
  EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                   reinterpret_cast<uint8_t*>(out.data()), &length, out.size()),
            LZMA_OK);
  out.resize(length);
  // LZMA packs its three parameters into one byte. Preset 6 has pb 2, lp 0 and lc 3, which gives
  // (2 * 5 + 0) * 9 + 3 = 93.
  const uint8_t mode = static_cast<uint8_t>((options.pb * 5 + options.lp) * 9 + options.lc);
  std::string header = {9, 20, 5, 0, static_cast<char>(mode), 0, 0, 1, 0};  // dictionary 64 KiB
  return header + out;
}

std::string Zstd(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const size_t length = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  EXPECT_FALSE(ZSTD_isError(length));
  out.resize(length);
  return out;
}

struct Decoded {
  std::string output;
  // Starts as More so that the read loop is entered.
  DecodeResult result = DecodeResult::More;
  uint64_t consumed = 0;
};

// Decodes data given in pieces of inputPiece bytes into pieces of outputPiece.
Decoded Decode(const std::string& method, const std::string& data, uint64_t size, uint32_t inputPiece,
               uint32_t outputPiece) {
  size_t at = 0;
  // count is the room in buffer on entry and the number of bytes delivered on return. At the end
  // of the data it becomes 0, while the return value stays 0.
  qv::DecoderSource source = [&](uint8_t* buffer, uint32_t& count) {
    count = static_cast<uint32_t>(std::min<size_t>({count, inputPiece, data.size() - at}));
    std::copy_n(data.data() + at, count, buffer);
    at += count;
    return 0;
  };
  std::unique_ptr<qv::StreamDecoder> decoder;
  // method must be one of these six names, since decoder stays null for another.
  if (method == "bzip2") decoder = qv::OpenBzip2Decoder(source);
  if (method == "lzma") decoder = qv::OpenLzmaDecoder(source, size, true);
  if (method == "lzma without marker") decoder = qv::OpenLzmaDecoder(source, size, false);
  if (method == "xz") decoder = qv::OpenXzDecoder(source);
  if (method == "zstd") decoder = qv::OpenZstdDecoder(source);
  if (method == "deflate64") decoder = qv::OpenDeflate64Decoder(source);
  Decoded run;
  std::string piece(outputPiece, '\0');
  while (run.result == DecodeResult::More) {
    uint32_t got = 0;
    run.result = decoder->Read(reinterpret_cast<uint8_t*>(piece.data()), outputPiece, got);
    // A Read may deliver bytes together with its final result, so the output is taken before the
    // loop looks at the result.
    run.output.append(piece, 0, got);
    // A decoder that yields nothing yet asks to go on would loop forever; leaving here keeps More
    // as the result, which the tests do not accept.
    if (got == 0 && run.result == DecodeResult::More) break;
  }
  run.consumed = decoder->Consumed();
  return run;
}

struct Case {
  const char* label;
  const char* method;
  std::string data;      // compressed
  std::string expected;  // what it decodes to
  uint64_t size;         // for LZMA
};

// The LZMA rows cover three ways to find the end: the marker alone, with UINT64_MAX as the size,
// the marker with the size, and the size alone. Rows with two streams or frames must decode to
// both texts joined.
std::vector<Case> Cases() {
  const std::string a = Sample(300000);
  // Dropping 100 bytes makes the second text start differently from the first, so a decoder that
  // repeated the first stream's opening would be noticed.
  const std::string b = Sample(5000).substr(100);
  return {
      {"bzip2", "bzip2", Bzip2(a), a, 0},
      {"bzip2, two streams", "bzip2", Bzip2(a) + Bzip2(b), a + b, 0},
      {"xz", "xz", Xz(a), a, 0},
      {"lzma, end marker", "lzma", PkzipLzma(a, true), a, UINT64_MAX},
      {"lzma, end marker and size", "lzma", PkzipLzma(a, true), a, a.size()},
      {"lzma, size alone", "lzma without marker", PkzipLzma(a, false), a, a.size()},
      {"zstd", "zstd", Zstd(a), a, 0},
      {"zstd, two frames", "zstd", Zstd(a) + Zstd(b), a + b, 0},
  };
}

TEST(StreamDecoderTest, WholeDataComesOutWhateverThePieces) {
  for (const Case& c : Cases()) {
    for (uint32_t inputPiece : {1u, 777u, qv::kDecoderInputSize}) {
      SCOPED_TRACE(std::string(c.label) + ", input pieces of " + std::to_string(inputPiece));
      // In a ZIP file more records follow the compressed data directly, here the signature of a
      // data descriptor. A decoder that looks for a further stream must see that this is none and
      // leave the four bytes out of Consumed.
      const Decoded run = Decode(c.method, c.data + "PK\x07\x08", c.size, inputPiece, inputPiece == 1 ? 65536 : 1000);
      EXPECT_EQ(run.result, DecodeResult::End);
      // Comparing inside EXPECT_TRUE keeps a failure from printing 300000 bytes.
      EXPECT_TRUE(run.output == c.expected) << run.output.size() << " bytes of " << c.expected.size();
      EXPECT_EQ(run.consumed, c.data.size()) << "what follows the data is not the stream's";
    }
  }
}

TEST(StreamDecoderTest, DataCutShortOrDamagedIsToldApart) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Decode(c.method, c.data.substr(0, c.data.size() / 2), c.size, 4096, 4096).result,
              DecodeResult::Truncated);
    std::string damaged = c.data;
    // Inverting the bits changes each of the 64 bytes, whatever it held.
    for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 64; ++i) damaged[i] = static_cast<char>(~damaged[i]);
    const Decoded run = Decode(c.method, damaged, c.size, 4096, 4096);
    // Damage can also make a decoder run out of input, so another result passes if the output
    // differs; End is ruled out by the next check.
    EXPECT_TRUE(run.result == DecodeResult::Damaged || run.output != c.expected);
    EXPECT_NE(run.result, DecodeResult::End) << "damage found by the method's own checks";
  }
}

// Deflate data written bit by bit, as the format sends it.
class DeflateBits {
 public:
  // A number, its lowest bit first.
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bits_ += ((value >> i) & 1) ? '1' : '0';
  }
  // A Huffman code, its highest bit first.
  void Code(uint32_t code, int count) {
    for (int i = count - 1; i >= 0; --i) bits_ += ((code >> i) & 1) ? '1' : '0';
  }
  // The length of a stored block starts on a byte boundary, so the bits after its header are
  // filled with zeros.
  void Align() {
    while (bits_.size() % 8 != 0) bits_ += '0';
  }
  // Character n becomes bit n % 8 of byte n / 8, and unused high bits of the last byte stay 0. A
  // final fixed block's header, Put(1, 1) and Put(1, 2), is "110" and gives 0x03.
  std::string Bytes() const {
    std::string out;
    for (size_t i = 0; i < bits_.size(); i += 8) {
      uint8_t byte = 0;
      for (size_t j = 0; j < 8 && i + j < bits_.size(); ++j) byte |= static_cast<uint8_t>((bits_[i + j] == '1') << j);
      out += static_cast<char>(byte);
    }
    return out;
  }

 private:
  // One character per bit in sending order, so numbers and Huffman codes can be mixed despite
  // their opposite bit orders.
  std::string bits_;
};

TEST(StreamDecoderTest, Deflate64TakesItsLongestLengthAndFarDistances) {
  // A stored block "ab", then a fixed block: "c" and a match of length
  // code 285 (3 + 16 extra bits: the longest, 65,538) at distance 3.
  DeflateBits first;
  first.Put(0, 1);
  first.Put(0, 2);
  first.Align();
  first.Put(2, 16);
  // A stored block repeats its length with the bits inverted: 0xFFFF - 2 = 0xFFFD.
  first.Put(0xFFFD, 16);
  first.Put('a', 8);
  first.Put('b', 8);
  first.Put(1, 1);
  first.Put(1, 2);
  // Fixed codes for literals up to 143 are 8 bits counted from 0x30; length codes from 280 on are
  // 8 bits counted from 0xC0.
  first.Code(0x30 + 'c', 8);
  first.Code(0xC0 + 285 - 280, 8);
  first.Put(65535, 16);
  first.Code(2, 5);
  first.Code(0, 7);  // end of block
  // The match is longer than its distance, so it copies bytes it has just written and "abc"
  // repeats up to 65541 bytes.
  std::string expected = "abc";
  while (expected.size() < 3 + 65538) expected += expected[expected.size() - 3];
  // With output pieces of 999 bytes the one match has to be continued over many Read calls.
  Decoded run = Decode("deflate64", first.Bytes(), 0, 5, 999);
  EXPECT_EQ(run.result, DecodeResult::End);
  EXPECT_TRUE(run.output == expected) << run.output.size();
  EXPECT_EQ(run.consumed, first.Bytes().size());

  // Distance code 31 (49,153 + 14 extra bits) reaching back 60,000 bytes
  // over a stored block of 60,000.
  DeflateBits far;
  far.Put(0, 1);
  far.Put(0, 2);
  far.Align();
  far.Put(60000, 16);
  far.Put(60000 ^ 0xFFFF, 16);
  std::string block = Sample(60000);
  std::string data = far.Bytes() + block;
  // The stored bytes end on a byte boundary, so the next block can be built separately and
  // appended.
  DeflateBits tail;
  tail.Put(1, 1);
  tail.Put(1, 2);
  tail.Code(0xC0 + 285 - 280, 8);
  tail.Put(1000 - 3, 16);
  tail.Code(31, 5);
  // 60000 - 49153 = 10847 fits the 14 extra bits. Plain Deflate reaches back no more than 32768
  // bytes.
  tail.Put(60000 - 49153, 14);
  tail.Code(0, 7);
  run = Decode("deflate64", data + tail.Bytes(), 0, 4096, 4096);
  EXPECT_EQ(run.result, DecodeResult::End);
  EXPECT_TRUE(run.output == block + block.substr(0, 1000)) << run.output.size();

  // A match before the first byte is damage.
  DeflateBits early;
  early.Put(1, 1);
  early.Put(1, 2);
  early.Code(1, 7);  // length 3
  early.Code(0, 5);  // distance 1
  // The data also stops without an end of block, but the impossible distance comes first, so
  // Damaged is expected and not Truncated.
  EXPECT_EQ(Decode("deflate64", early.Bytes(), 0, 5, 999).result, DecodeResult::Damaged);
}

}  // namespace
