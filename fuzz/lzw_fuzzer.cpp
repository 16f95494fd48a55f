// Feeds arbitrary data to the LZW expander in blocks and pieces of varying
// size, and round-trips arbitrary data through the compressor.
//
// First byte: bit 0 method 1 (else 2) unless round trip, bit 1 answer yes to "Continue?",
// bit 2 debug lines on, bit 7 round trip; second byte: block size (x 64,
// 0 = 8192) and the size of the pieces a block is handed out in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/lzw_compress.h"
#include "codec/lzw_expand.h"

namespace {

struct Fixture {
  std::unique_ptr<qv::LzwCompressAreas> compressAreas = std::make_unique<qv::LzwCompressAreas>();
  std::unique_ptr<qv::LzwExpandAreas> areas = std::make_unique<qv::LzwExpandAreas>();
  std::unique_ptr<qv::LzwExpander> expander = std::make_unique<qv::LzwExpander>();
};

void Check(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define CHECK(x) Check((x), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;  // the work areas live for the run, as in the program
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const size_t blockSize = data[1] / 4 == 0 ? 8192 : (data[1] / 4) * 128;
  const uint32_t piece = data[1] % 4 == 0 ? 8192 : data[1] % 4 == 1 ? 1 : 7 + data[1] % 64;
  std::vector<uint8_t> stream(data + 2, data + size);
  std::vector<uint8_t> original;

  if (options & 0x80) {
    original = stream;
    stream.clear();
    uint8_t block[97];  // an odd size moves the block edges about
    uint32_t count = 0;
    qv::LzwCompressor lzw;
    lzw.areas = fixture.compressAreas.get();
    lzw.sink = {block, &count, sizeof block, [&] { stream.insert(stream.end(), block, block + count); }};
    qv::LzwStart(lzw);
    qv::LzwPutBytes(lzw, original.data(), original.size());
    qv::LzwFinish(lzw);
  }

  // Blocks of the entry's data, handed out in pieces.
  size_t offset = 0, blockEnd = 0;
  uint32_t remaining = 0;
  std::vector<uint8_t> output;
  int closes = 0;
  qv::LzwExpander& x = *fixture.expander;
  x.areas = fixture.areas.get();
  // The compressor writes method 2.
  x.widthOffset = (options & 1) && !(options & 0x80) ? 1 : 2;
  x.io.getBlock = [&](uint8_t* destination, uint32_t want) -> uint32_t {
    CHECK(want == qv::kLzwBlockSize);
    if (remaining == 0) {
      if (blockEnd >= stream.size()) return 0;
      blockEnd = std::min(stream.size(), blockEnd + blockSize);
      remaining = static_cast<uint32_t>(blockEnd - offset);
    }
    const uint32_t got = std::min({remaining, want, piece});
    std::copy_n(stream.begin() + offset, got, destination);
    offset += got;
    remaining -= got;
    return got;
  };
  x.io.blockRemaining = [&] { return remaining; };
  x.io.writeOutput = [&](const uint8_t* d, uint32_t n) {
    CHECK(n > 0 && n <= qv::kLzwBlockSize && closes == 0);
    output.insert(output.end(), d, d + n);
  };
  x.io.closeOutput = [&] { ++closes; };
  x.io.writeLine = [](const std::string&) {};
  x.io.askYesNo = [&](const std::string&) { return (options & 2) != 0; };
  if (options & 4)
    x.io.debugLine = [](const std::string&) {};
  else
    x.io.debugLine = nullptr;

  qv::StartEntryData(x);
  const qv::LzwExpandResult result = qv::LzwExpand(x);
  CHECK(x.totalWritten == output.size());
  CHECK((result == qv::LzwExpandResult::Failed) == (closes == 1));
  CHECK((result == qv::LzwExpandResult::Failed) == !x.failure.empty());
  if (options & 0x80) {
    CHECK(result == qv::LzwExpandResult::Complete && !x.unexpectedEnd);
    CHECK(output == original);
  }
  return 0;
}
