// zlib itself as the reference inflater: what the adapter's deflate side
// writes must read back with it.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace qvtest {

// The whole stream in, inflated with windowBits as zlib takes them
// (negative: raw deflate); the stream must end exactly at the input's end.
inline std::vector<uint8_t> ZlibInflate(const std::vector<uint8_t>& in, int windowBits = MAX_WBITS) {
  z_stream s{};
  EXPECT_EQ(inflateInit2(&s, windowBits), Z_OK);
  std::vector<uint8_t> out(in.size() * 4 + 1024);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  int result = Z_OK;
  while (result == Z_OK) {
    if (s.total_out == out.size()) out.resize(out.size() * 2);
    s.next_out = out.data() + s.total_out;
    s.avail_out = static_cast<uInt>(out.size() - s.total_out);
    result = inflate(&s, Z_FINISH);
    if (result == Z_BUF_ERROR && s.avail_out == 0) result = Z_OK;  // room was short
  }
  EXPECT_EQ(result, Z_STREAM_END);
  EXPECT_EQ(s.avail_in, 0u);
  out.resize(s.total_out);
  inflateEnd(&s);
  return out;
}

}  // namespace qvtest
