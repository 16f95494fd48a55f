// The LZW compressor: exact bytes, code widths and the clear code, against
// the plainly written encoder of lzw_reference.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "codec/lzw_compress.h"
#include "tests/codec/lzw_reference.h"

namespace {

using lzwtest::Bytes;

class LzwCompressTest : public ::testing::Test {
 protected:
  std::unique_ptr<qv::LzwCompressAreas> areas = std::make_unique<qv::LzwCompressAreas>();
};

TEST_F(LzwCompressTest, SmallInputsGiveTheKnownBytes) {
  struct Case {
    Bytes input;
    Bytes expected;
  } cases[] = {
      {{}, {0x80, 0x40, 0x40}},            // 256, 257 in 9 bits
      {{0x41}, {0x80, 0x10, 0x60, 0x20}},  // 256, 65, 257
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> writes;
    EXPECT_EQ(lzwtest::Compress(*areas, c.input, nullptr, &writes), c.expected);
    EXPECT_EQ(writes, std::vector<uint32_t>{static_cast<uint32_t>(c.expected.size())});
  }
}

// Full blocks while compressing, the rest as the last block, none empty.
TEST_F(LzwCompressTest, OutputFillsTheBlockBuffer) {
  const Bytes data = lzwtest::RandomBytes(30000, 3);
  const Bytes expected = lzwtest::RefEncode(data, 2);
  for (uint32_t size : {8192u, 5u, 1u}) {
    lzwtest::BlockBuffer buffer(size);
    qv::LzwCompressor lzw;
    lzw.areas = areas.get();
    lzw.sink = buffer.Sink();
    qv::LzwStart(lzw);
    qv::LzwPutBytes(lzw, data.data(), data.size());
    qv::LzwFinish(lzw);
    EXPECT_EQ(buffer.out, expected);
    EXPECT_EQ(buffer.count, 0u);
    ASSERT_FALSE(buffer.writes.empty());
    for (size_t i = 0; i + 1 < buffer.writes.size(); ++i) ASSERT_EQ(buffer.writes[i], size);
    EXPECT_EQ(buffer.writes.back(), (expected.size() - 1) % size + 1);
  }
}

// One code per byte: the codes are the input bytes, so every width boundary
// can be read off the stream.
TEST_F(LzwCompressTest, WidthsGrowAfterCodes511And1023And2047AndClearFollows4093) {
  const size_t n = 3836 + 200;
  const Bytes data = lzwtest::DeBruijn(n);
  std::vector<std::string> debug;
  const Bytes stream = lzwtest::Compress(*areas, data, &debug);
  lzwtest::BitReader in{stream};
  ASSERT_EQ(in.Get(9), 256u);
  for (size_t i = 0; i < n; ++i) {
    const size_t code = i + 1;  // codes counted from 1 after the clear
    int width = code <= 254 ? 9 : code <= 766 ? 10 : code <= 1790 ? 11 : 12;
    if (code > 3836) width = 9;
    ASSERT_EQ(in.Get(width), data[i]) << "code " << code;
    if (code == 3836) {
      // code 4093 has just been assigned
      ASSERT_EQ(in.Get(12), 256u);
    }
  }
  EXPECT_EQ(in.Get(9), 257u);
  EXPECT_EQ(stream.size(), (in.bit + 7) / 8);
  const std::vector<std::string> expectedDebug = {"Clear table",   "Code length 2", "Code length 3",
                                                  "Code length 4", "Clear table",   "Code length 1"};
  EXPECT_EQ(debug, expectedDebug);
}

TEST_F(LzwCompressTest, MatchesTheDictionaryEncoder) {
  for (size_t n : {2u, 3u, 100u, 511u, 512u, 513u, 3000u, 8192u, 20000u, 70000u}) {
    for (uint32_t seed : {1u, 2u}) {
      const Bytes kinds[] = {lzwtest::RandomBytes(n, seed), lzwtest::TextLike(n, seed),
                             Bytes(n, static_cast<uint8_t>('a' + seed)), lzwtest::DeBruijn(n)};
      for (const Bytes& data : kinds) {
        ASSERT_EQ(lzwtest::Compress(*areas, data), lzwtest::RefEncode(data, 2)) << "size " << n;
      }
    }
  }
}

TEST_F(LzwCompressTest, PutBytesEqualsBytewisePutAndEachFileStartsAfresh) {
  const Bytes data = lzwtest::TextLike(30000, 7);
  const Bytes expected = lzwtest::Compress(*areas, data);
  qv::LzwCompressor lzw;
  lzw.areas = areas.get();
  for (int file = 0; file < 2; ++file) {
    lzwtest::BlockBuffer buffer;
    lzw.sink = buffer.Sink();
    qv::LzwStart(lzw);
    qv::LzwPutBytes(lzw, data.data(), 1000);
    qv::LzwPutBytes(lzw, data.data() + 1000, data.size() - 1000);
    qv::LzwFinish(lzw);
    EXPECT_EQ(buffer.out, expected);
  }
}

// Fingerprints of streams written by an earlier table layout: pack files must
// stay byte-identical whatever the compressor's table looks like inside. The
// inputs cross every width change and many clears, fed in uneven pieces.
TEST_F(LzwCompressTest, StreamsStayByteIdentical) {
  auto fnv = [](const Bytes& b) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t x : b) h = (h ^ x) * 1099511628211ull;
    return h;
  };
  Bytes mixed = lzwtest::TextLike(300000, 11);
  const Bytes noise = lzwtest::RandomBytes(200000, 12);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  mixed.insert(mixed.end(), 150000, 0);
  const Bytes deBruijn = lzwtest::DeBruijn(33000);
  mixed.insert(mixed.end(), deBruijn.begin(), deBruijn.end());
  struct Case {
    const char* name;
    Bytes input;
    size_t size;
    uint64_t hash;
  } cases[] = {
      {"text", lzwtest::TextLike(1 << 20, 5), 215446, 0x4a8c550f522b636full},
      {"random", lzwtest::RandomBytes(1 << 20, 6), 1435978, 0xa752094689f27201ull},
      {"zeros", Bytes(1 << 20, 0), 1866, 0x4031c01507bcff14ull},
      {"mixed", mixed, 383301, 0x7e8ca8ccc1e9cdceull},
  };
  for (const Case& c : cases) {
    lzwtest::BlockBuffer buffer;
    qv::LzwCompressor lzw;
    lzw.areas = areas.get();
    lzw.sink = buffer.Sink();
    qv::LzwStart(lzw);
    size_t at = 0;
    for (size_t piece = 1; at < c.input.size(); piece = piece * 7 % 9973 + 1) {
      const size_t n = std::min(piece, c.input.size() - at);
      if (n == 1) {
        qv::LzwPut(lzw, c.input[at]);
      } else {
        qv::LzwPutBytes(lzw, c.input.data() + at, n);
      }
      at += n;
    }
    qv::LzwFinish(lzw);
    EXPECT_EQ(buffer.out.size(), c.size) << c.name;
    EXPECT_EQ(fnv(buffer.out), c.hash) << c.name;
  }
}

// A block write that throws (a full disk) leaves the compressor midway; the
// next file compressed in the same work areas must not see its strings.
TEST_F(LzwCompressTest, AFileAbandonedByAThrowingWriteLeavesNoStrings) {
  const Bytes data = lzwtest::TextLike(20000, 9);
  const Bytes expected = lzwtest::RefEncode(data, 2);
  for (int failingWrite : {1, 7, 40}) {
    std::vector<uint8_t> block(64);
    uint32_t count = 0;
    int writes = 0;
    qv::LzwCompressor lzw;
    lzw.areas = areas.get();
    lzw.sink = {block.data(), &count, static_cast<uint32_t>(block.size()), [&] {
                  if (++writes == failingWrite) throw std::runtime_error("disk full");
                }};
    qv::LzwStart(lzw);
    EXPECT_THROW(qv::LzwPutBytes(lzw, data.data(), data.size()), std::runtime_error);
    EXPECT_EQ(lzwtest::Compress(*areas, data), expected) << "after write " << failingWrite;
  }
}

}  // namespace
