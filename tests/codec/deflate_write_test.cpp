// The deflate side of the zlib adapter: what the callback is handed, when,
// and the result codes, checked by inflating with zlib itself.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "codec/zhandle.h"
#include "tests/codec/zlib_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvtest::ZlibInflate;

// The fixed seed gives the same bytes on every run. Random bytes hardly compress, so the output is
// about as long as the input and fills the callback's buffers.
Bytes RandomBytes(size_t n) {
  std::mt19937 rng(5);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Collects what the callback is handed.
struct Collector {
  Bytes bytes;
  std::vector<int32_t> counts;
  int32_t answer = 0;
  // The callback captures this collector by address, so a test declares the collector before the
  // handle and lets it outlive every write and close.
  qv::ZCallback Callback() {
    return [this](qv::ZHandle& h) {
      // The count is noted before the answer is given, so a refused call is counted too.
      counts.push_back(h.count);
      bytes.insert(bytes.end(), h.buffer, h.buffer + h.count);
      return answer;
    };
  }
};

TEST(DeflateWriteTest, EmptyFileIsOneCallAtCloseWithTheEightByteStream) {
  Collector out;
  qv::ZHandlePtr h;
  ASSERT_EQ(qv::DeflateOpen(h, out.Callback(), -1, 0), Z_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(out.counts.empty());
  EXPECT_EQ(qv::DeflateClose(h), Z_OK);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(out.counts, std::vector<int32_t>{8});
  // 78 9C is the zlib header, 03 00 a final block holding nothing but its end code, and 00 00 00
  // 01 the Adler-32 of no data.
  EXPECT_EQ(out.bytes, (Bytes{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

// Data within the whole-file limit is deflated at close; beyond it the
// stream takes over, and the callback sees full buffers during the writes
// (here as soon as the second piece is in flight).
TEST(DeflateWriteTest, WritesHandOverOnlyFullBuffersAndCloseTheRest) {
  constexpr uint32_t kLimit = 100000;
  // These settings are shared by the whole process and have to stand before the handle is opened;
  // the reset at the end takes them back for later tests.
  qv::zHandleState.deflateWholeLimit = kLimit;
  qv::zHandleState.deflatePieceSize = 32768;
  qv::zHandleState.deflateWorkers = 1;
  struct Case {
    size_t size;
    bool callsDuringWrites;
  } cases[] = {{1, false}, {kLimit - 1, false}, {kLimit, false}, {kLimit + 1, true}, {3 * kLimit, true}};
  for (const Case& c : cases) {
    const Bytes data = RandomBytes(c.size);
    Collector out;
    qv::ZHandlePtr h;
    ASSERT_EQ(qv::DeflateOpen(h, out.Callback(), -1, 0), Z_OK);
    // With 100001 bytes, twelve writes bring 98304 and the thirteenth the last 1697, so only that
    // last write crosses the limit and can cause the early calls.
    for (size_t i = 0; i < data.size(); i += 8192) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(8192, data.size() - i));
      ASSERT_EQ(qv::DeflateWrite(h.get(), data.data() + i, n), Z_OK);
    }
    const size_t duringWrites = out.counts.size();
    EXPECT_EQ(duringWrites > 0, c.callsDuringWrites) << c.size;
    for (int32_t count : out.counts) EXPECT_EQ(count, 32768);
    EXPECT_EQ(qv::DeflateClose(h), Z_OK);
    ASSERT_GT(out.counts.size(), duringWrites);
    // Only the last buffer may be short. The bound is i + 1 so that the final count is left out;
    // it is checked on its own to be above zero.
    for (size_t i = duringWrites; i + 1 < out.counts.size(); ++i) EXPECT_EQ(out.counts[i], 32768);
    EXPECT_GT(out.counts.back(), 0);
    EXPECT_EQ(ZlibInflate(out.bytes, MAX_WBITS), data) << c.size;
  }
  qv::ResetZHandleState();
}

TEST(DeflateWriteTest, RawFlagLeavesOutHeaderAndTrailer) {
  const Bytes data(50000, 'q');
  Collector zlibbed, raw;
  for (auto [out, flags] : {std::pair{&zlibbed, 0}, std::pair{&raw, qv::kZRawDeflate}}) {
    qv::ZHandlePtr h;
    ASSERT_EQ(qv::DeflateOpen(h, out->Callback(), 9, flags), Z_OK);
    ASSERT_EQ(qv::DeflateWrite(h.get(), data.data(), static_cast<uint32_t>(data.size())), Z_OK);
    ASSERT_EQ(qv::DeflateClose(h), Z_OK);
  }
  // The zlib form adds two header bytes and a four-byte Adler-32, six in all, around the same
  // deflate data.
  EXPECT_EQ(raw.bytes.size() + 6, zlibbed.bytes.size());
  EXPECT_EQ(ZlibInflate(raw.bytes, -MAX_WBITS), data);
  EXPECT_EQ(ZlibInflate(zlibbed.bytes, MAX_WBITS), data);
}

TEST(DeflateWriteTest, CallbackFailureStopsTheWrite) {
  qv::zHandleState.deflateWholeLimit = 0;  // straight to the stream
  qv::zHandleState.deflatePieceSize = 32768;
  qv::zHandleState.deflateWorkers = 1;
  const Bytes data = RandomBytes(100000);
  Collector out;
  out.answer = 5;
  qv::ZHandlePtr h;
  ASSERT_EQ(qv::DeflateOpen(h, out.Callback(), -1, 0), Z_OK);
  EXPECT_EQ(qv::DeflateWrite(h.get(), data.data(), static_cast<uint32_t>(data.size())), qv::kZCallbackFailed);
  // The handle keeps the callback's own code, 5, while the write returns the general one.
  EXPECT_EQ(h->callbackResult, 5);
  // 100000 random bytes would fill several buffers, so a count of one shows that nothing more is
  // handed over after the refusal.
  EXPECT_EQ(out.counts.size(), 1u);
  EXPECT_EQ(qv::ZMessage(*h), "");
  // Closing still frees the handle and reports the callback's refusal.
  EXPECT_EQ(qv::DeflateClose(h), qv::kZCallbackFailed);
  EXPECT_EQ(h, nullptr);
  qv::ResetZHandleState();
}

TEST(DeflateWriteTest, CallbackFailureAtCloseIsReported) {
  Collector out;
  out.answer = 112;
  qv::ZHandlePtr h;
  ASSERT_EQ(qv::DeflateOpen(h, out.Callback(), -1, 0), Z_OK);
  // The write succeeds although the callback is set to refuse: three bytes are held back until the
  // close, where the refusal first shows.
  ASSERT_EQ(qv::DeflateWrite(h.get(), "abc", 3), Z_OK);
  EXPECT_EQ(qv::DeflateClose(h), qv::kZCallbackFailed);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(out.counts.size(), 1u);
}

TEST(DeflateWriteTest, BadParametersAndMissingHandles) {
  Collector out;
  qv::ZHandlePtr h;
  // zlib's levels run from -1 to 9, so 42 is refused and the handle stays null, which the close
  // below relies on.
  EXPECT_EQ(qv::DeflateOpen(h, out.Callback(), 42, 0), Z_STREAM_ERROR);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(qv::DeflateWrite(nullptr, "a", 1), Z_STREAM_ERROR);
  EXPECT_EQ(qv::DeflateClose(h), Z_STREAM_ERROR);
  // An empty write is no error.
  ASSERT_EQ(qv::DeflateOpen(h, out.Callback(), -1, 0), Z_OK);
  EXPECT_EQ(qv::DeflateWrite(h.get(), "a", 1), Z_OK);
  EXPECT_EQ(qv::DeflateWrite(h.get(), nullptr, 0), Z_OK);
  EXPECT_EQ(qv::DeflateClose(h), Z_OK);
  EXPECT_EQ(ZlibInflate(out.bytes, MAX_WBITS), Bytes{'a'});
}

}  // namespace
