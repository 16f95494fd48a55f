// The inflate side of the zlib adapter: input in pieces of any size, zlib
// and raw streams, truncated and damaged data, and callback failures.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codec/inflate_engine.h"
#include "codec/zhandle.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The seed is fixed, so a shorter text is always the beginning of a longer one. The last word is
// cut so that the length is exactly n.
Bytes Text(size_t n) {
  std::mt19937 rng(11);
  static const char* words[] = {"inflate ", "stream ", "buffer ", "callback ", "zlib\n"};
  Bytes b;
  while (b.size() < n) {
    const char* w = words[rng() % 5];
    while (*w && b.size() < n) b.push_back(static_cast<uint8_t>(*w++));
  }
  return b;
}

// The test streams come from zlib itself, so the inflater is checked against an independent
// writer. A positive windowBits gives a zlib stream, a negative one a raw stream without header
// and checksum.
Bytes ZlibDeflate(const Bytes& in, int windowBits) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound leaves room for the worst case, which lets a single call with Z_FINISH reach the
  // end of the stream.
  Bytes out(deflateBound(&s, static_cast<uLong>(in.size())));
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Hands out a byte string in pieces of at most `piece` bytes.
struct Feeder {
  Bytes data;
  size_t pos = 0;
  size_t piece = qv::kZBufferSize;
  int calls = 0;
  qv::ZCallback Callback() {
    return [this](qv::ZHandle& h) {
      ++calls;
      // On entry count holds the buffer's full capacity; the callback replaces it with the number
      // of bytes it supplied.
      EXPECT_EQ(h.count, static_cast<int32_t>(qv::kZBufferSize));
      // Once the data is used up this gives 0, which tells the inflater that the input has ended.
      // With 20 bytes and a piece of 7 the calls supply 7, 7, 6 and then 0.
      const size_t n = std::min({data.size() - pos, piece, static_cast<size_t>(h.count)});
      std::copy_n(data.begin() + pos, n, h.buffer);
      pos += n;
      h.count = static_cast<int32_t>(n);
      return 0;
    };
  }
};

struct Inflated {
  Bytes output;
  int32_t result = 0;
  std::string message;
  int32_t callbackResult = 0;
};

// Reads until nothing comes or the result is not 0, as the unpackers do.
Inflated ReadAll(Feeder& feeder, int32_t flags, uint32_t readSize = 8192, int64_t expected = -1,
                 bool* inOneCall = nullptr) {
  Inflated r;
  qv::ZHandlePtr h;
  EXPECT_EQ(qv::InflateOpen(h, feeder.Callback(), flags, expected), Z_OK);
  Bytes chunk(readSize);
  uint32_t got = 0;
  do {
    r.result = qv::InflateRead(h.get(), chunk.data(), readSize, got);
    // The bytes are taken before the result is looked at, since a read that ends the stream or
    // fails can still deliver output.
    r.output.insert(r.output.end(), chunk.begin(), chunk.begin() + got);
  } while (got > 0 && r.result == Z_OK);
  // The message, the callback's code and the engine's state have to be read before the close,
  // which empties the handle.
  r.message = qv::ZMessage(*h);
  r.callbackResult = h->callbackResult;
  // The cast to a reference throws if the engine is of another type, so a wrong engine cannot pass
  // for a false answer.
  if (inOneCall != nullptr) *inOneCall = dynamic_cast<qv::InflateEngine&>(*h->engine).ended;
  // Closing an inflater reports Z_OK even after a failed read, unlike DeflateClose, which repeats
  // the failure.
  EXPECT_EQ(qv::InflateClose(h), Z_OK);
  EXPECT_FALSE(h);
  return r;
}

TEST(InflateReadTest, AnyPieceSizeGivesTheSameOutput) {
  const Bytes data = Text(100000);
  for (size_t piece : {size_t{1}, size_t{7}, size_t{8192}, size_t{qv::kZBufferSize}}) {
    for (uint32_t readSize : {1u, 8192u, 65535u}) {
      // One-byte pieces and one-byte reads are each still tried with the other sizes; only the
      // pair is left out.
      if (piece == 1 && readSize == 1) continue;
      Feeder feeder{ZlibDeflate(data, MAX_WBITS)};
      feeder.piece = piece;
      const Inflated r = ReadAll(feeder, 0, readSize);
      EXPECT_EQ(r.result, Z_STREAM_END) << piece << " " << readSize;
      EXPECT_EQ(r.output, data) << piece << " " << readSize;
    }
  }
}

TEST(InflateReadTest, RawFlagReadsHeaderlessDeflate) {
  const Bytes data = Text(20000);
  Feeder raw{ZlibDeflate(data, -MAX_WBITS)};
  const Inflated r = ReadAll(raw, qv::kZRawInflate);
  EXPECT_EQ(r.result, Z_STREAM_END);
  EXPECT_EQ(r.output, data);

  // The same bytes are no zlib stream.
  Feeder asZlib{ZlibDeflate(data, -MAX_WBITS)};
  // With no raw flag the inflater expects a zlib header, so the first bytes of the raw stream are
  // refused and a message is set.
  const Inflated bad = ReadAll(asZlib, 0);
  EXPECT_EQ(bad.result, Z_DATA_ERROR);
  EXPECT_FALSE(bad.message.empty());
}

// The PKZIP reader finds a member's data descriptor where the stream ended,
// whatever the inflater read ahead of it.
TEST(InflateReadTest, TotalInCountsTheStreamNotWhatFollows) {
  const Bytes data = Text(40000);
  for (int32_t flags : {0, qv::kZRawInflate}) {
    Bytes stream = ZlibDeflate(data, flags ? -MAX_WBITS : MAX_WBITS);
    const size_t streamSize = stream.size();
    // These 24 bytes stand for whatever follows the stream. With large pieces they are already in
    // the input buffer when the stream ends, and the total must still leave them out.
    stream.insert(stream.end(), 24, 0x50);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{qv::kZBufferSize}}) {
      Feeder feeder{stream};
      feeder.piece = piece;
      qv::ZHandlePtr h;
      ASSERT_EQ(qv::InflateOpen(h, feeder.Callback(), flags), Z_OK);
      Bytes chunk(8192);
      uint32_t got = 0;
      int32_t result;
      do result = qv::InflateRead(h.get(), chunk.data(), 8192, got);
      while (got > 0 && result == Z_OK);
      EXPECT_EQ(result, Z_STREAM_END) << flags << " " << piece;
      EXPECT_EQ(qv::InflateTotalIn(*h), streamSize) << flags << " " << piece;
      EXPECT_EQ(qv::InflateClose(h), Z_OK);
    }
  }
}

TEST(InflateReadTest, TruncatedStreamIsABufferError) {
  const Bytes data = Text(50000);
  const Bytes stream = ZlibDeflate(data, MAX_WBITS);
  // The cuts leave nothing at all, half of the two-byte header, a stream broken in the middle, and
  // a stream lacking only the last byte of its Adler-32.
  for (size_t cut : {size_t{0}, size_t{1}, stream.size() / 2, stream.size() - 1}) {
    Feeder feeder{Bytes(stream.begin(), stream.begin() + cut)};
    const Inflated r = ReadAll(feeder, 0);
    EXPECT_EQ(r.result, Z_BUF_ERROR) << cut;
    EXPECT_LE(r.output.size(), data.size());
    // What was delivered before the input ran out must be a correct beginning of the text, even
    // though the read ends in an error.
    EXPECT_TRUE(std::equal(r.output.begin(), r.output.end(), data.begin()));
  }
}

// A stream whose size is known to fit the first read goes through the
// one-call inflater; whatever it cannot finish (damaged, cut short, a size
// that was wrong, input in pieces) ends as it does on the stream inflater.
// The known size only chooses: the output may fill the whole read.
TEST(InflateReadTest, AStreamKnownToFitIsReadInOneCallAndAnyOtherAsBefore) {
  const Bytes data = Text(3000);
  const int64_t size = static_cast<int64_t>(data.size());
  for (int32_t flags : {0, qv::kZRawInflate}) {
    const Bytes whole = ZlibDeflate(data, flags ? -MAX_WBITS : MAX_WBITS);
    Bytes damaged = whole;
    // In a block's first byte, bit 0 marks the final block and bits 1 and 2 hold the type, so 0x06
    // sets both type bits. A raw stream begins with that byte; a zlib stream has its two header
    // bytes first, hence index 2.
    damaged[flags ? 0 : 2] |= 0x06;  // the first block's type: 3, which none has
    Bytes checkDamaged = whole;
    checkDamaged[whole.size() - 1] ^= 0xFF;  // the Adler-32, or the last byte of a raw stream
    Bytes followed = whole;
    followed.insert(followed.end(), 24, 0x50);
    struct Case {
      Bytes stream;
      uint32_t readSize;
      int64_t expected;
      size_t piece;
      bool inOneCall;
    };
    // A read of exactly 3000 bytes still takes the text in one call, but one of 2999 does not,
    // even when the expected size also says 2999. A piece one byte short of the stream means the
    // first callback lacks its end, so that case falls to the stream inflater too.
    const Case cases[] = {
        {whole, 8192, size, qv::kZBufferSize, true},
        {whole, static_cast<uint32_t>(size), size, qv::kZBufferSize, true},
        {whole, static_cast<uint32_t>(size - 1), size, qv::kZBufferSize, false},
        {whole, 8192, size - 1, qv::kZBufferSize, true},  // a size too small, the output still fits
        {whole, static_cast<uint32_t>(size - 1), size - 1, qv::kZBufferSize, false},
        {whole, 8192, size, whole.size() - 1, false},
        {followed, 8192, size, qv::kZBufferSize, true},
        {damaged, 8192, size, qv::kZBufferSize, false},
        {checkDamaged, 8192, size, qv::kZBufferSize, false},
        {Bytes(whole.begin(), whole.end() - 3), 8192, size, qv::kZBufferSize, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      Feeder known{c.stream};
      known.piece = c.piece;
      bool inOneCall = false;
      const Inflated r = ReadAll(known, flags, c.readSize, c.expected, &inOneCall);
      EXPECT_EQ(inOneCall, c.inOneCall) << flags << " " << i;
      // The second reading leaves the expected size at its default of -1, so it shows what the
      // stream inflater alone gives. Result, message and output must all agree with the first
      // reading.
      Feeder unknown{c.stream};
      unknown.piece = c.piece;
      const Inflated before = ReadAll(unknown, flags, c.readSize);
      EXPECT_EQ(r.result, before.result) << flags << " " << i;
      EXPECT_EQ(r.message, before.message) << flags << " " << i;
      EXPECT_EQ(r.output, before.output) << flags << " " << i;
      if (c.inOneCall) {
        EXPECT_EQ(r.output, data) << flags << " " << i;
      }
    }
  }
}

TEST(InflateReadTest, TheOneCallInflaterCountsTheStreamNotWhatFollows) {
  const Bytes data = Text(2000);
  for (int32_t flags : {0, qv::kZRawInflate}) {
    Bytes stream = ZlibDeflate(data, flags ? -MAX_WBITS : MAX_WBITS);
    const size_t streamSize = stream.size();
    stream.insert(stream.end(), 24, 0x50);
    Feeder feeder{stream};
    qv::ZHandlePtr h;
    ASSERT_EQ(qv::InflateOpen(h, feeder.Callback(), flags, static_cast<int64_t>(data.size())), Z_OK);
    Bytes out(8192);
    uint32_t got = 0;
    EXPECT_EQ(qv::InflateRead(h.get(), out.data(), 8192, got), Z_STREAM_END);
    EXPECT_EQ(got, data.size());
    // Reading on after the end repeats Z_STREAM_END with no bytes, and must leave the input total
    // below unchanged.
    EXPECT_EQ(qv::InflateRead(h.get(), out.data(), 8192, got), Z_STREAM_END);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(qv::InflateTotalIn(*h), streamSize) << flags;
    EXPECT_EQ(qv::InflateClose(h), Z_OK);
  }
}

TEST(InflateReadTest, Crc32IsZlibs) {
  const Bytes data = Text(100000);
  for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{64}, size_t{1000}, data.size()}) {
    const uint32_t expected = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(size)));
    EXPECT_EQ(qv::Crc32(0, data.data(), size), expected) << size;
    const size_t half = size / 2;
    // The checksum of the first half is the starting value for the second, so data may be summed
    // in parts. Size 15 splits into 7 and 8; size 1 into 0 and 1, where the empty part must leave
    // the starting value as it was.
    EXPECT_EQ(qv::Crc32(qv::Crc32(0, data.data(), half), data.data() + half, size - half), expected) << size;
  }
}

TEST(InflateReadTest, DamagedStreamKeepsTheInflatersMessage) {
  Bytes stream = ZlibDeflate(Text(5000), MAX_WBITS);
  // The last four bytes are the Adler-32, so the deflate data itself is intact and only the final
  // check fails.
  stream[stream.size() - 2] ^= 0xFF;  // Adler-32
  Feeder feeder{stream};
  const Inflated r = ReadAll(feeder, 0);
  EXPECT_EQ(r.result, Z_DATA_ERROR);
  EXPECT_EQ(r.message, "incorrect data check");
}

// A closed handle's state serves the next open: whatever the stream before
// it was (raw or not, damaged, cut short, left half read), the next one reads
// as if on a fresh state.
TEST(InflateReadTest, KeptStateReadsEveryNextStreamAfresh) {
  qv::ResetZHandleState();
  const Bytes a = Text(70000), b = Text(300);
  Bytes damaged = ZlibDeflate(a, MAX_WBITS);
  damaged[damaged.size() / 2] ^= 0x55;
  const Bytes whole = ZlibDeflate(a, MAX_WBITS);
  struct Step {
    Bytes stream;
    int32_t flags;
    size_t stopAfter;  // reads before the close; 0: to the end
  };
  // The order is the point of the test: good streams follow a raw one, a cut one and a half-read
  // one, so anything left over from the step before would show in the next output.
  const Step steps[] = {
      {whole, 0, 0},
      {ZlibDeflate(b, -MAX_WBITS), qv::kZRawInflate, 0},
      {damaged, 0, 0},
      {Bytes(whole.begin(), whole.begin() + whole.size() / 3), 0, 0},
      {whole, 0, 1},
      {ZlibDeflate(b, MAX_WBITS), 0, 0},
      {ZlibDeflate(a, -MAX_WBITS), qv::kZRawInflate, 0},
      {whole, 0, 0},
  };
  // Null on the first step, when there is no earlier handle to compare. Later steps must get the
  // same address back, which shows that the handle is reused. The pointer is only compared, never
  // followed.
  const qv::ZHandle* kept = nullptr;
  for (const Step& step : steps) {
    Feeder feeder{step.stream};
    qv::ZHandlePtr h;
    ASSERT_EQ(qv::InflateOpen(h, feeder.Callback(), step.flags), Z_OK);
    if (kept != nullptr) {
      EXPECT_EQ(h.get(), kept);
    }
    kept = h.get();
    Bytes out, chunk(8192);
    uint32_t got = 0;
    int32_t result;
    size_t reads = 0;
    // The count is raised before it is compared, so a stopAfter of 1 ends after the first read,
    // while 0 never matches and the stream is read to its end.
    do {
      result = qv::InflateRead(h.get(), chunk.data(), 8192, got);
      out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    } while (got > 0 && result == Z_OK && ++reads != step.stopAfter);
    EXPECT_EQ(qv::InflateClose(h), Z_OK);
    EXPECT_FALSE(h);

    // The same stream on a state of its own.
    z_stream z{};
    ASSERT_EQ(inflateInit2(&z, step.flags ? -MAX_WBITS : MAX_WBITS), Z_OK);
    // One byte more than the longest text, so a complete stream never fills the buffer.
    Bytes expected(a.size() + 1);
    z.next_in = const_cast<Bytef*>(step.stream.data());
    z.avail_in = static_cast<uInt>(step.stream.size());
    z.next_out = expected.data();
    // The step stopped after one read is compared with a single zlib call of the same 8192 bytes.
    z.avail_out = static_cast<uInt>(step.stopAfter ? 8192 : expected.size());
    const int zr = inflate(&z, Z_SYNC_FLUSH);
    expected.resize(z.total_out);
    inflateEnd(&z);
    // This holds for the damaged and the cut stream as well: the bytes given out before the
    // failure must be those zlib gives.
    EXPECT_EQ(out, expected);
    if (step.stream == damaged) {
      EXPECT_EQ(result, Z_DATA_ERROR);
    } else if (step.stopAfter == 0) {
      // zlib reports a cut stream differently from the adapter, so anything but its Z_STREAM_END
      // is matched with the adapter's Z_BUF_ERROR.
      EXPECT_EQ(result, zr == Z_STREAM_END ? Z_STREAM_END : Z_BUF_ERROR);
    }
  }
  qv::ResetZHandleState();
}

TEST(InflateReadTest, CallbackFailureStopsBeforeInflating) {
  qv::ZHandlePtr h;
  int feederCalls = 0;
  ASSERT_EQ(qv::InflateOpen(
                h,
                [&feederCalls](qv::ZHandle& handle) {
                  ++feederCalls;
                  handle.count = 0;
                  return 38;
                },
                0),
            Z_OK);
  uint8_t out[16];
  // Starts at a value other than 0 to show that the failing read itself clears it.
  uint32_t got = 99;
  EXPECT_EQ(qv::InflateRead(h.get(), out, sizeof out, got), qv::kZCallbackFailed);
  EXPECT_EQ(got, 0u);
  // The callback's own code stays on the handle, while the read returns the general
  // kZCallbackFailed.
  EXPECT_EQ(h->callbackResult, 38);
  EXPECT_EQ(feederCalls, 1);
  EXPECT_EQ(qv::InflateClose(h), Z_OK);
}

TEST(InflateReadTest, CountBeyondTheBufferIsRefused) {
  // A count may run from 0 to the buffer's size; these two values lie just outside at either end.
  // The callback returns 0, so the count alone causes the error.
  for (int32_t count : {-1, static_cast<int32_t>(qv::kZBufferSize) + 1}) {
    qv::ZHandlePtr h;
    ASSERT_EQ(qv::InflateOpen(
                  h,
                  [count](qv::ZHandle& handle) {
                    handle.count = count;
                    return 0;
                  },
                  0),
              Z_OK);
    uint8_t out[16];
    uint32_t got = 0;
    EXPECT_EQ(qv::InflateRead(h.get(), out, sizeof out, got), Z_STREAM_ERROR);
    EXPECT_EQ(qv::InflateClose(h), Z_OK);
  }
}

TEST(InflateReadTest, MissingHandles) {
  qv::ZHandlePtr h;
  uint32_t got = 1;
  uint8_t out[4];
  EXPECT_EQ(qv::InflateRead(nullptr, out, 4, got), Z_STREAM_ERROR);
  // The byte count is cleared even when there is no handle, so a caller that adds up its output
  // adds nothing.
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(qv::InflateClose(h), Z_STREAM_ERROR);
}

}  // namespace
