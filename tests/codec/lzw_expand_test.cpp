// The LZW expander: the known streams, both width-change variants, its
// failures and the order of their effects, block edges, and agreement with
// the decoder of lzw_reference.h on valid and damaged streams.
#include <gtest/gtest.h>

#include <memory>

#include "codec/lzw_expand.h"
#include "tests/codec/lzw_reference.h"

namespace {

using lzwtest::BlockSource;
using lzwtest::Bytes;
using lzwtest::RefCode;
using qv::LzwExpandResult;

// Expands streams made by the program's compressor, by the reference encoder and from hand-picked
// or random codes, and compares the result with the source data or with RefDecode. A BlockSource
// hands the stream in as blocks, while recording callbacks turn writes, closes, lines and
// questions into event strings, so the order of effects can be checked as well as the bytes. The
// work areas are shared by the runs of one test, so StartEntryData has to clear away what the
// previous stream left in them.
class LzwExpandTest : public ::testing::Test {
 protected:
  std::unique_ptr<qv::LzwExpandAreas> areas = std::make_unique<qv::LzwExpandAreas>();
  std::unique_ptr<qv::LzwCompressAreas> compressAreas = std::make_unique<qv::LzwCompressAreas>();

  lzwtest::ExpandRun Run(const Bytes& stream, int widthOffset = 2, bool answer = true) {
    return lzwtest::Expand(*areas, BlockSource::Of(stream), widthOffset, answer);
  }
};

// Codes are packed highest bit first: 256, 65 and 257 at 9 bits make 27 bits, which five zero bits
// pad to the four bytes 80 10 60 20.
TEST_F(LzwExpandTest, KnownStreams) {
  struct Case {
    Bytes stream;
    std::string output;
  } cases[] = {
      {{0x80, 0x40, 0x40}, ""},
      {{0x80, 0x10, 0x60, 0x20}, "A"},
  };
  for (const Case& c : cases) {
    const auto run = Run(c.stream);
    EXPECT_EQ(run.result, LzwExpandResult::Complete);
    EXPECT_EQ(run.output, lzwtest::ToBytes(c.output));
    EXPECT_EQ(run.totalWritten, c.output.size());
    // The vector's count is 0 or 1, so an empty entry must make no write at all; a "write 0" would
    // fail here.
    EXPECT_EQ(run.events, std::vector<std::string>(c.output.empty() ? 0 : 1, "write 1"));
  }
}

// Round trips over sizes and kinds of data, with the compressed stream cut
// into 8192-byte blocks, handed out whole or in small pieces.
TEST_F(LzwExpandTest, RoundTripsAcrossClearCodesAndBlockEdges) {
  // 8191, 8192 and 8193 lie around the size of a full output write, and the largest sizes bring
  // several clear codes.
  const size_t sizes[] = {0, 1, 2, 255, 256, 257, 1023, 4095, 8191, 8192, 8193, 16384, 40000, 150001};
  for (size_t n : sizes) {
    const Bytes kinds[] = {lzwtest::RandomBytes(n, static_cast<uint32_t>(n)), lzwtest::TextLike(n, 3), Bytes(n, 0x5A),
                           lzwtest::DeBruijn(n)};
    for (const Bytes& data : kinds) {
      const Bytes stream = lzwtest::Compress(*compressAreas, data);
      for (uint32_t piece : {8192u, 1000u, 1u}) {
        // One-byte pieces cost a callback for each stream byte, so the two largest sizes go
        // without them.
        if (piece == 1 && n > 20000) continue;
        const auto run = lzwtest::Expand(*areas, BlockSource::Of(stream, 8192, piece));
        ASSERT_EQ(run.result, LzwExpandResult::Complete) << "size " << n << " piece " << piece;
        ASSERT_EQ(run.output, data) << "size " << n << " piece " << piece;
        ASSERT_EQ(run.totalWritten, n);
        // Writes before the last must be full blocks. Comparing i + 1 keeps the bound from
        // wrapping when nothing was written, as for size 0.
        for (size_t i = 0; i + 1 < run.writeSizes.size(); ++i) ASSERT_EQ(run.writeSizes[i], 8192u);
      }
    }
  }
}

// The first 10-bit code is the 255th after a clear in method 2 and the
// 256th in method 1; each variant needs its own width offset.
TEST_F(LzwExpandTest, WidthOffsetFollowsTheMethod) {
  const Bytes data = lzwtest::DeBruijn(600);
  const auto codes2 = lzwtest::RefEncodeCodes(data, 2);
  const auto codes1 = lzwtest::RefEncodeCodes(data, 1);
  // Index 0 is the clear code, so index k is the k-th code after it. The encoder's next starts at
  // 258 and rises by one per code: after code 254 it is 512 and method 2 widens, while method 1
  // waits for 513, one code later.
  EXPECT_EQ(codes2[254].width, 9);
  EXPECT_EQ(codes2[255].width, 10);
  EXPECT_EQ(codes1[255].width, 9);
  EXPECT_EQ(codes1[256].width, 10);

  EXPECT_EQ(qv::LzwWidthOffset(1), 1);
  EXPECT_EQ(qv::LzwWidthOffset(2), 2);
  for (int method : {1, 2}) {
    const Bytes stream = lzwtest::Pack(method == 1 ? codes1 : codes2);
    const auto right = Run(stream, qv::LzwWidthOffset(method));
    EXPECT_EQ(right.result, LzwExpandResult::Complete);
    EXPECT_EQ(right.output, data);
    // 3 - method swaps 1 and 2. The width then changes one code too early or too late and later
    // codes are cut at the wrong bits. How that ends depends on the data, so the output alone is
    // compared.
    const auto wrong = Run(stream, qv::LzwWidthOffset(3 - method));
    EXPECT_NE(wrong.output, data);
  }
}

// Compress writes method 2 streams, so these come from the reference encoder and are read with
// width offset 1.
TEST_F(LzwExpandTest, MethodOneStreamsRoundTrip) {
  for (size_t n : {0u, 1u, 600u, 9000u, 60000u}) {
    for (const Bytes& data : {lzwtest::RandomBytes(n, 9), lzwtest::TextLike(n, 9), lzwtest::DeBruijn(n)}) {
      const auto run = Run(lzwtest::RefEncode(data, 1), 1);
      ASSERT_EQ(run.result, LzwExpandResult::Complete) << n;
      ASSERT_EQ(run.output, data) << n;
    }
  }
}

TEST_F(LzwExpandTest, ClearCodeResetsTheTable) {
  // Enough single-byte codes to assign 4093, then a string known before the clear.
  Bytes data = lzwtest::DeBruijn(3900);
  // These are the bytes 0, 0, 1. The pair 0, 0 got code 258 before the clear but does not occur in
  // the 64 bytes after it, so both sides must have forgotten it.
  const Bytes repeat(data.begin(), data.begin() + 3);
  data.insert(data.end(), repeat.begin(), repeat.end());
  // The last argument turns debug lines on; without it no "debug Clear table" events are recorded
  // to count.
  const auto run = lzwtest::Expand(*areas, BlockSource::Of(lzwtest::Compress(*compressAreas, data)), 2, true, true);
  EXPECT_EQ(run.output, data);
  const auto clears = std::count(run.events.begin(), run.events.end(), "debug Clear table");
  EXPECT_EQ(clears, 3);  // StartEntryData, the stream's first code, the clear after 4093
}

// Failures write what was produced, close the file, and only then fail.
TEST_F(LzwExpandTest, FailuresWriteAndCloseFirst) {
  // A string is written before its code number is checked. After 97, an unassigned code stands for
  // "a" plus its own first byte, so "aa" goes out; 258 is the code being assigned and passes,
  // while 259 fails with the same three bytes written.
  struct Case {
    const char* what;
    std::vector<RefCode> codes;
    std::string output;
    // An empty text means that the run must complete.
    const char* failure;
  } cases[] = {
      {"first code not the clear code", {{65, 9}, {66, 9}, {257, 9}}, "A", "Illegal code"},
      {"first code unassigned", {{300, 9}, {257, 9}}, "", "Illegal code"},
      {"string repeating itself", {{256, 9}, {97, 9}, {258, 9}, {257, 9}}, "aaa", ""},
      {"two above the last code", {{256, 9}, {97, 9}, {259, 9}, {257, 9}}, "aaa", "Illegal code"},
      {"clear code then a string code", {{256, 9}, {97, 9}, {98, 9}, {256, 9}, {258, 9}}, "ab", "Illegal code"},
      {"clear code then clear code", {{256, 9}, {256, 9}, {257, 9}}, "", "Illegal code"},
  };
  for (const Case& c : cases) {
    const auto run = Run(lzwtest::Pack(c.codes));
    EXPECT_EQ(run.output, lzwtest::ToBytes(c.output)) << c.what;
    EXPECT_EQ(run.failure, c.failure) << c.what;
    std::vector<std::string> events;
    // These outputs are far below a full block, so whatever was decoded arrives as a single write,
    // ahead of the close.
    if (!c.output.empty()) events.push_back("write " + std::to_string(c.output.size()));
    if (*c.failure) {
      EXPECT_EQ(run.result, LzwExpandResult::Failed) << c.what;
      events.push_back("close");
    } else {
      EXPECT_EQ(run.result, LzwExpandResult::Complete) << c.what;
    }
    EXPECT_EQ(run.events, events) << c.what;
  }
}

TEST_F(LzwExpandTest, CodesBeyondTwelveBitsAreTooLarge) {
  const Bytes data = lzwtest::DeBruijn(5000);
  // With neverClear the table runs full. The first code assigns nothing, the second assigns 258,
  // and so on, so code 3838 would assign 4094. That is above 4095 - 2 = 4093 and asks for a 13th
  // bit. At one byte per code, 3838 bytes are out by then.
  const auto run = Run(lzwtest::RefEncode(data, 2, /*neverClear=*/true));
  EXPECT_EQ(run.result, LzwExpandResult::Failed);
  EXPECT_EQ(run.failure, "Too large a code");
  // The code that would be 4094 is refused after its string was written.
  ASSERT_EQ(run.output.size(), 3838u);
  EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), data.begin()));
  EXPECT_EQ(run.events.back(), "close");
}

// A stream that stops early is not a failure: the result is Complete, and the unexpectedEnd flag
// and the printed line tell the difference.
TEST_F(LzwExpandTest, EarlyEndWritesWhatItHasAndSaysSo) {
  const Bytes data = lzwtest::RandomBytes(20000, 4);
  const Bytes stream = lzwtest::Compress(*compressAreas, data);
  ASSERT_GT(stream.size(), 8192u);
  // The cuts include no data at all, a stop exactly at a block edge, and the loss of the last
  // byte. That byte holds nothing but end code bits and padding, since a code has at least 9 bits,
  // so there the whole data must still come out.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{8192}, stream.size() / 2, stream.size() - 1}) {
    const Bytes part(stream.begin(), stream.begin() + cut);
    const auto run = Run(part);
    EXPECT_EQ(run.result, LzwExpandResult::Complete) << cut;
    EXPECT_TRUE(run.unexpectedEnd);
    EXPECT_EQ(run.events.back(), "line ***Unexpected end of data") << cut;
    ASSERT_LE(run.output.size(), data.size());
    EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), data.begin())) << cut;
    // The prefix check would also accept too little output; the reference decoder fixes the exact
    // length.
    EXPECT_EQ(run.output, lzwtest::RefDecode(part, 2).output) << cut;
  }
}

TEST_F(LzwExpandTest, ExtraBytesAskWhetherToContinue) {
  // Packs as 256, 65, 66, 258, 260, 257: six 9-bit codes, 54 bits, so seven bytes. The two padding
  // bits must not count as residue.
  Bytes stream = lzwtest::Compress(*compressAreas, lzwtest::ToBytes("ABABABA"));
  const size_t validSize = stream.size();
  stream.insert(stream.end(), {1, 2, 3});
  for (bool answer : {true, false}) {
    const auto run = Run(stream, 2, answer);
    const std::vector<std::string> expected = {"write 7", "line residual byte count=3", "ask Continue?"};
    std::vector<std::string> events = expected;
    if (!answer) events.push_back("close");
    EXPECT_EQ(run.events, events);
    EXPECT_EQ(run.output, lzwtest::ToBytes("ABABABA"));
    // A yes leaves the output open and returns LeftUnread; a no closes it first and then fails.
    EXPECT_EQ(run.result, answer ? LzwExpandResult::LeftUnread : LzwExpandResult::Failed);
    EXPECT_EQ(run.failure, answer ? "" : "Wrongly formatted data");
  }
  // Unused bytes still in the file's block count too.
  const auto run = lzwtest::Expand(*areas, BlockSource::Of(stream, 8192, static_cast<uint32_t>(validSize)), 2);
  // The first piece is just the valid stream, so the three extra bytes are still in
  // source.remaining when it has been delivered.
  EXPECT_EQ(run.events[1], "line residual byte count=3");
}

// Bytes after the end code are counted exactly, however far the reading of
// codes ran ahead of them.
TEST_F(LzwExpandTest, ResidueAfterALongStreamIsCountedExactly) {
  const Bytes data = lzwtest::TextLike(5000, 2);
  const Bytes valid = lzwtest::Compress(*compressAreas, data);
  for (size_t extra : {1u, 7u, 8u, 9u, 100u}) {
    Bytes stream = valid;
    // 5000 bytes need at most 5000 codes of 12 bits, about 7500 bytes, so stream and extras stay
    // within one 8192-byte block.
    stream.insert(stream.end(), extra, 0xA5);
    for (uint32_t piece : {8192u, 1000u, 3u}) {
      const auto run = lzwtest::Expand(*areas, BlockSource::Of(stream, 8192, piece));
      EXPECT_EQ(run.output, data);
      ASSERT_GE(run.events.size(), 2u);
      // The question comes last, which puts the count one event before it.
      EXPECT_EQ(run.events[run.events.size() - 2], "line residual byte count=" + std::to_string(extra))
          << "extra " << extra << " piece " << piece;
    }
  }
}

// The end code's padding is not residue; bytes of a following block are.
TEST_F(LzwExpandTest, ResidueCountsOnlyTheCurrentBlock) {
  const Bytes stream = lzwtest::Compress(*compressAreas, lzwtest::TextLike(100, 1));
  BlockSource source = BlockSource::Of(stream);
  // The first block ends with the stream's own last byte, so nothing of it remains at the end code
  // and the run completes, although a second block waits.
  source.blocks.push_back({9, 9, 9, 9});
  const auto run = lzwtest::Expand(*areas, source);
  EXPECT_EQ(run.result, LzwExpandResult::Complete);
}

// Valid streams made from random codes, then damaged ones: the expander
// agrees with the reference decoder on output, failure and early end.
TEST_F(LzwExpandTest, AgreesWithTheReferenceDecoder) {
  std::mt19937 rng(42);
  std::map<std::string, int> outcomes;
  for (int round = 0; round < 3000; ++round) {
    const int widthOffset = 1 + static_cast<int>(rng() % 2);
    lzwtest::BitWriter w;
    // next is the highest code assigned, 257 meaning none since the clear. Together with width and
    // afterClear it mirrors the decoder's state, which keeps most codes valid.
    uint32_t next = 257;
    int width = 9;
    w.Put(256, 9);
    const bool longRun = round % 50 == 0;
    const int count = static_cast<int>(longRun ? 5000 : rng() % 600);
    bool afterClear = true;
    const bool noisy = rng() % 4 == 0;
    for (int i = 0; i < count; ++i) {
      uint32_t code;
      // The bound picks the kinds of code: below 93 there are no random clears, below 95 no
      // arbitrary codes, and noisy rounds draw those 5 times in 100.
      const uint32_t pick = rng() % (longRun ? 93 : noisy ? 100 : 95);
      // After a clear the decoder takes nothing but a byte value. Testing next < 258 also keeps
      // the modulus next - 257 in the following branch from being zero.
      if (afterClear || pick < 40 || next < 258) {
        code = rng() % 256;
      } else if (pick < 90) {
        code = 258 + rng() % (next - 257);  // assigned
      } else if (pick < 93) {
        code = next + 1;  // the one being assigned
      } else if (pick < 95) {
        code = 256;
      } else {
        code = rng() % (1u << width);
      }
      // In runs without clears next climbs past 4095, which 12 bits cannot hold.
      if (code > (1u << width) - 1) code = (1u << width) - 1;
      w.Put(code, width);
      if (code == 256) {
        next = 257;
        width = 9;
        afterClear = true;
        continue;
      }
      if (!afterClear) {
        ++next;
        // The decoder's own test: with offset 2, 511 - 2 = 509 is below 510, so assigning 510
        // brings 10 bits; with offset 1 it takes 511. Here the width stops at 12, where the
        // decoder fails.
        if (((1u << width) - 1) - widthOffset < next && width < 12) ++width;
      }
      afterClear = false;
      // Every hundredth round skips this clear and so runs into "Too large a code"; elsewhere the
      // clear comes before the table is full.
      if (next >= 4093 && !(longRun && round % 100 == 0)) {
        w.Put(256, width);
        next = 257;
        width = 9;
        afterClear = true;
      }
    }
    if (rng() % 4) w.Put(257, width);
    Bytes stream = w.bytes;
    // The mask is 1 to 255, never 0, so the chosen byte does change.
    if (rng() % 5 == 0 && !stream.empty()) stream[rng() % stream.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    if (rng() % 5 == 0) stream.resize(rng() % (stream.size() + 1));

    const auto expected = lzwtest::RefDecode(stream, widthOffset);
    const auto run = lzwtest::Expand(*areas, BlockSource::Of(stream, 1 + rng() % 8192), widthOffset);
    ASSERT_EQ(run.output, expected.output) << "round " << round;
    ASSERT_EQ(run.failure, expected.failure) << "round " << round;
    if (expected.failure.empty()) {
      ASSERT_EQ(run.unexpectedEnd, expected.unexpectedEnd) << "round " << round;
    }
    outcomes[expected.failure + (expected.unexpectedEnd ? " early end" : "")]++;
  }
  // Every outcome is seen.
  for (const char* outcome : {"", " early end", "Illegal code", "Too large a code"})
    EXPECT_GT(outcomes[outcome], 0) << outcome;
}

}  // namespace
