// Streams beyond the whole-file bound, deflated in pieces on worker threads
// and joined at bit level: they decode with zlib and with the adapter's own
// inflater, are the same bytes whatever the number of workers, and report
// the failures of a worker or of the callback.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codec/zhandle.h"
#include "tests/codec/zlib_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvtest::ZlibInflate;

constexpr uint32_t kPiece = 65536;
constexpr uint32_t kLimit = 100000;

// Text, random bytes, or stretches of each by turns: libdeflate stores the
// random ones, so stored blocks fall at any bit of the joined stream.
enum class Kind { kText, kRandom, kMixed };

Bytes Data(Kind kind, size_t n) {
  std::mt19937 rng(7);
  static const char* words[] = {"piece ", "worker ", "stream ", "joined ", "bits\n"};
  Bytes b;
  b.reserve(n);
  while (b.size() < n) {
    const bool random = kind == Kind::kRandom || (kind == Kind::kMixed && (b.size() / 30011) % 2 == 1);
    if (random) {
      b.push_back(static_cast<uint8_t>(rng()));
    } else {
      for (const char* w = words[rng() % 5]; *w != 0 && b.size() < n; ++w) b.push_back(static_cast<uint8_t>(*w));
    }
  }
  return b;
}

// The adapter's inflater (ISA-L, or zlib where built so).
Bytes AdapterInflate(const Bytes& in) {
  size_t pos = 0;
  qv::ZHandlePtr h;
  EXPECT_EQ(qv::InflateOpen(
                h,
                [&](qv::ZHandle& handle) {
                  const size_t n = std::min<size_t>(in.size() - pos, static_cast<size_t>(handle.count));
                  std::copy_n(in.begin() + static_cast<ptrdiff_t>(pos), n, handle.buffer);
                  pos += n;
                  handle.count = static_cast<int32_t>(n);
                  return 0;
                },
                0),
            Z_OK);
  Bytes out;
  uint8_t chunk[65536];
  uint32_t got = 0;
  int32_t r;
  do {
    r = qv::InflateRead(h.get(), chunk, sizeof chunk, got);
    out.insert(out.end(), chunk, chunk + got);
  } while (r == Z_OK && got > 0);
  EXPECT_EQ(r, 1);
  qv::InflateClose(h);
  return out;
}

struct Written {
  int32_t writes = Z_OK;
  int32_t close = Z_OK;
  Bytes bytes;
  size_t callsDuringWrites = 0;
};

// Deflates data in writes of `step` bytes with the given number of workers.
Written Deflate(const Bytes& data, uint32_t workers, size_t step = 40000, int32_t answer = 0) {
  qv::zHandleState.deflateWorkers = workers;
  Written w;
  size_t calls = 0;
  qv::ZHandlePtr h;
  EXPECT_EQ(qv::DeflateOpen(
                h,
                [&](qv::ZHandle& handle) {
                  ++calls;
                  w.bytes.insert(w.bytes.end(), handle.buffer, handle.buffer + handle.count);
                  return answer;
                },
                -1, 0),
            Z_OK);
  for (size_t at = 0; at < data.size() && w.writes == Z_OK; at += step) {
    const uint32_t n = static_cast<uint32_t>(std::min(step, data.size() - at));
    w.writes = qv::DeflateWrite(h.get(), data.data() + at, n);
  }
  w.callsDuringWrites = calls;
  w.close = qv::DeflateClose(h);
  EXPECT_EQ(h, nullptr);
  return w;
}

class DeflatePiecesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::zHandleState.deflateWholeLimit = kLimit;
    qv::zHandleState.deflatePieceSize = kPiece;
  }
  void TearDown() override { qv::ResetZHandleState(); }
};

TEST_F(DeflatePiecesTest, StreamsDecodeAndAreTheSameBytesWhateverTheWorkers) {
  struct Case {
    Kind kind;
    size_t size;
    uint32_t limit;
  } cases[] = {
      {Kind::kText, 1, 0},
      {Kind::kRandom, 1, 0},
      {Kind::kText, kPiece - 1, 0},
      {Kind::kText, kPiece, 0},
      {Kind::kText, kPiece + 1, 0},
      {Kind::kText, kLimit + 1, kLimit},
      {Kind::kText, 3 * kPiece, kLimit},
      {Kind::kText, 3 * kPiece + 1, kLimit},
      {Kind::kText, 2 << 20, kLimit},
      {Kind::kRandom, 5 * kPiece - 1, kLimit},
      {Kind::kMixed, 3 << 20, kLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " size " << c.size);
    qv::zHandleState.deflateWholeLimit = c.limit;
    const Bytes data = Data(c.kind, c.size);
    const Written one = Deflate(data, 1);
    ASSERT_EQ(one.writes, Z_OK);
    ASSERT_EQ(one.close, Z_OK);
    EXPECT_EQ(ZlibInflate(one.bytes), data);
    EXPECT_EQ(AdapterInflate(one.bytes), data);
    const Written three = Deflate(data, 3, 7777);
    EXPECT_EQ(three.close, Z_OK);
    EXPECT_EQ(three.bytes, one.bytes);
  }
}

// The join adds nothing: what the pieces cost is each one's fresh start.
TEST_F(DeflatePiecesTest, PiecesCostLittleOverOneLibdeflateCall) {
  const Bytes data = Data(Kind::kText, 12 * kPiece);
  qv::zHandleState.deflateWholeLimit = 16 * kPiece;
  const Written whole = Deflate(data, 2);
  qv::zHandleState.deflateWholeLimit = kLimit;
  const Written pieces = Deflate(data, 2);
  ASSERT_EQ(pieces.close, Z_OK);
  EXPECT_LT(pieces.bytes.size(), whole.bytes.size() * 103 / 100);
  EXPECT_GT(pieces.callsDuringWrites, 0u);
}

TEST_F(DeflatePiecesTest, WorkerFailureIsReportedByTheWriteOrTheClose) {
  for (uint64_t faulty : {0, 3}) {
    qv::zHandleState.deflateFaultyPiece = faulty;
    const Written w = Deflate(Data(Kind::kText, 10 * kPiece), 2);
    const int32_t first = w.writes != Z_OK ? w.writes : w.close;
    EXPECT_EQ(first, Z_STREAM_ERROR) << faulty;
    EXPECT_EQ(w.close, Z_STREAM_ERROR) << faulty;
  }
}

TEST_F(DeflatePiecesTest, CallbackFailureStopsTheStream) {
  const Written w = Deflate(Data(Kind::kRandom, 10 * kPiece), 2, 40000, 5);
  EXPECT_EQ(w.writes, qv::kZCallbackFailed);
  EXPECT_EQ(w.callsDuringWrites, 1u);
  EXPECT_EQ(w.close, qv::kZCallbackFailed);
}

TEST_F(DeflatePiecesTest, HandleFreedWithPiecesInFlight) {
  const Bytes data = Data(Kind::kText, 6 * kPiece);
  qv::zHandleState.deflateWorkers = 3;
  qv::ZHandlePtr h;
  ASSERT_EQ(qv::DeflateOpen(
                h, [](qv::ZHandle&) { return 0; }, -1, 0),
            Z_OK);
  ASSERT_EQ(qv::DeflateWrite(h.get(), data.data(), static_cast<uint32_t>(data.size())), Z_OK);
  h.reset();  // the workers are stopped and joined
}

}  // namespace
