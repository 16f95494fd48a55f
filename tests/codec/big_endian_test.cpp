// The eight-byte loads and stores of the LZW bit buffers: the first byte is
// the most significant whatever the host's order, at any alignment. The
// codecs' word paths are compared with the bitwise reference packer in the
// LZW tests (block buffers large enough for them and too small for them).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "codec/big_endian.h"

namespace {

TEST(BigEndianTest, TheFirstByteIsTheMostSignificant) {
  struct Case {
    uint64_t value;
    std::array<uint8_t, 8> bytes;
  } cases[] = {
      {0x0102030405060708ull, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0x8000000000000001ull, {0x80, 0, 0, 0, 0, 0, 0, 1}},
      {0xFF00FF00FF00FF00ull, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}},
  };
  for (const Case& c : cases) {
    for (size_t offset = 0; offset < 8; ++offset) {
      uint8_t buffer[16] = {};
      qv::StoreBigEndian64(buffer + offset, c.value);
      for (size_t i = 0; i < 8; ++i) EXPECT_EQ(buffer[offset + i], c.bytes[i]) << offset << " " << i;
      EXPECT_EQ(qv::LoadBigEndian64(buffer + offset), c.value) << offset;
    }
  }
}

}  // namespace
