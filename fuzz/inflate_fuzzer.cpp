// Feeds arbitrary data to InflateRead, zlib-wrapped or raw, in pieces of
// varying size, and checks it against zlib inflating the whole input at
// once; also round-trips arbitrary data through the deflate side (whole
// files and, beyond a lowered limit, the stream).
//
// First byte: bit 0 raw, bit 1 round trip, bit 2 a whole-file limit of
// 1000 bytes instead of 1 MiB, bit 3 the output size told to InflateOpen
// as a header tells it (bit 4: a wrong one, from the second byte); second
// byte: piece size (0 = the whole buffer) and read size.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/zhandle.h"

namespace {

constexpr size_t kOutputCap = 1 << 20;

void Check(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define CHECK(x) Check((x), __LINE__)

// zlib over the whole input: its result and at most kOutputCap bytes.
int Reference(const std::vector<uint8_t>& in, bool raw, std::vector<uint8_t>& out) {
  z_stream s{};
  if (inflateInit2(&s, raw ? -MAX_WBITS : MAX_WBITS) != Z_OK) return Z_MEM_ERROR;
  out.resize(kOutputCap);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  int r = inflate(&s, Z_SYNC_FLUSH);
  out.resize(s.total_out);
  inflateEnd(&s);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool raw = data[0] & 1;
  const size_t piece = data[1] % 8 == 0 ? qv::kZBufferSize : 1 + data[1] * 37 % 5000;
  const uint32_t readSize = 1 + (data[1] / 8) * 997;
  std::vector<uint8_t> stream(data + 2, data + size);
  std::vector<uint8_t> original;

  if (data[0] & 2) {
    original = stream;
    stream.clear();
    qv::zHandleState.deflateWholeLimit = (data[0] & 4) ? 1000 : 1 << 20;
    qv::ZHandlePtr h;
    CHECK(qv::DeflateOpen(
              h,
              [&](qv::ZHandle& handle) {
                stream.insert(stream.end(), handle.buffer, handle.buffer + handle.count);
                return 0;
              },
              -1, raw ? qv::kZRawDeflate : 0) == Z_OK);
    for (size_t i = 0; i < original.size(); i += piece) {
      const uint32_t n = static_cast<uint32_t>(std::min(piece, original.size() - i));
      CHECK(qv::DeflateWrite(h.get(), original.data() + i, n) == Z_OK);
    }
    CHECK(qv::DeflateClose(h) == Z_OK && !h);
  }

  std::vector<uint8_t> expected;
  const int reference = Reference(stream, raw, expected);
  int64_t told = -1;
  if (data[0] & 8) told = (data[0] & 16) ? int64_t{data[1]} * 131 : static_cast<int64_t>(expected.size());

  size_t pos = 0;
  qv::ZHandlePtr h;
  CHECK(qv::InflateOpen(
            h,
            [&](qv::ZHandle& handle) {
              const size_t n = std::min({stream.size() - pos, piece, static_cast<size_t>(handle.count)});
              std::copy_n(stream.begin() + pos, n, handle.buffer);
              pos += n;
              handle.count = static_cast<int32_t>(n);
              return 0;
            },
            raw ? qv::kZRawInflate : 0, told) == Z_OK);
  std::vector<uint8_t> output, chunk(readSize);
  int32_t result;
  uint32_t got;
  do {
    result = qv::InflateRead(h.get(), chunk.data(), readSize, got);
    CHECK(got <= readSize);
    output.insert(output.end(), chunk.begin(), chunk.begin() + got);
  } while (got > 0 && result == Z_OK && output.size() < kOutputCap);
  CHECK(qv::InflateClose(h) == Z_OK && !h);

  const bool capped = output.size() >= kOutputCap || expected.size() >= kOutputCap;
  if (!capped && reference == Z_STREAM_END) {
    CHECK(result == Z_STREAM_END);
    CHECK(output == expected);
  } else if (!capped && result == Z_STREAM_END) {
    // ISA-L lets through some damage zlib refuses (code sets that are not
    // complete, unused symbols); it never ends a stream zlib would read on.
    CHECK(reference == Z_DATA_ERROR);
    CHECK(expected.size() <= output.size() && std::equal(expected.begin(), expected.end(), output.begin()));
  } else {
    // Both stop short: whatever came out agrees as far as it goes.
    const size_t n = std::min(output.size(), expected.size());
    CHECK(std::equal(output.begin(), output.begin() + n, expected.begin()));
  }
  if (data[0] & 2) CHECK(result == Z_STREAM_END && output == original);
  return 0;
}
