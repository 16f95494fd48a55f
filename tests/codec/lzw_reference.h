// Plainly written LZW helpers for the codec tests: a bit packer and reader,
// an encoder by dictionary lookup for both width-change variants, a decoder
// written from the rules alone, a block source that behaves like the volume
// reader, and an expander bound to recording callbacks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codec/lzw_compress.h"
#include "codec/lzw_expand.h"

namespace lzwtest {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct BitWriter {
  Bytes bytes;
  uint64_t bits = 0;  // count of bits written
  void Put(uint32_t code, int width) {
    for (int i = width - 1; i >= 0; --i) {
      if (bits % 8 == 0) bytes.push_back(0);
      if ((code >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
      ++bits;
    }
  }
};

struct BitReader {
  const Bytes& bytes;
  uint64_t bit = 0;
  std::optional<uint32_t> Get(int width) {
    if (bit + width > bytes.size() * 8) return std::nullopt;
    uint32_t v = 0;
    for (int i = 0; i < width; ++i, ++bit) v = (v << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
    return v;
  }
};

// method 2 widens once next code reaches 512, 1024, 2048; method 1 one code
// later. Both send the clear code once next code reaches 4094, unless
// neverClear, when the codes stay at 12 bits without end.
struct RefCode {
  uint32_t code;
  int width;
};

inline std::vector<RefCode> RefEncodeCodes(const Bytes& data, int method, bool neverClear = false) {
  std::vector<RefCode> out;
  std::map<std::string, uint32_t> dict;
  uint32_t next = 258;
  int width = 9;
  auto reset = [&] {
    dict.clear();
    for (int c = 0; c < 256; ++c) dict[std::string(1, static_cast<char>(c))] = c;
    next = 258;
    width = 9;
  };
  auto counted = [&] {
    ++next;
    const uint32_t late = method == 1 ? 1 : 0;
    if (width < 12 && next >= (1u << width) + late) {
      ++width;
    } else if (width == 12 && next >= 4094 && !neverClear) {
      out.push_back({256, 12});
      reset();
    }
  };
  reset();
  out.push_back({256, 9});
  std::string cur;
  for (uint8_t b : data) {
    const char c = static_cast<char>(b);
    if (cur.empty()) {
      cur = std::string(1, c);
      continue;
    }
    if (dict.count(cur + c)) {
      cur += c;
      continue;
    }
    out.push_back({dict[cur], width});
    if (next < 4096) dict[cur + c] = next;
    counted();
    cur = std::string(1, c);
  }
  if (!cur.empty()) {
    out.push_back({dict[cur], width});
    counted();
  }
  out.push_back({257, width});
  return out;
}

inline Bytes Pack(const std::vector<RefCode>& codes) {
  BitWriter w;
  for (const RefCode& c : codes) w.Put(c.code, c.width);
  return w.bytes;
}

inline Bytes RefEncode(const Bytes& data, int method, bool neverClear = false) {
  return Pack(RefEncodeCodes(data, method, neverClear));
}

struct RefDecoded {
  Bytes output;
  std::string failure;
  bool unexpectedEnd = false;
  uint64_t bitsUsed = 0;
};

// The expander's rules, one code at a time, with strings held whole.
inline RefDecoded RefDecode(const Bytes& stream, int widthOffset) {
  RefDecoded r;
  BitReader in{stream};
  std::vector<std::string> table(4096);
  std::vector<bool> has(4096);
  uint32_t next = 257;
  int width = 9;
  auto reset = [&] {
    std::fill(has.begin(), has.end(), false);
    for (int c = 0; c < 256; ++c) {
      table[c] = std::string(1, static_cast<char>(c));
      has[c] = true;
    }
    next = 257;
    width = 9;
  };
  auto out = [&](const std::string& s) { r.output.insert(r.output.end(), s.begin(), s.end()); };
  // false: "Too large a code"
  auto widen = [&] {
    if (((1u << width) - 1) - widthOffset < next) {
      if (++width > 12) return false;
    }
    return true;
  };
  reset();
  std::optional<uint32_t> prev;
  for (;;) {
    auto c = in.Get(width);
    if (!c) {
      r.unexpectedEnd = true;
      break;
    }
    if (*c == 256) {
      reset();
      c = in.Get(width);
      if (!c) {
        r.unexpectedEnd = true;
        break;
      }
      if (*c == 257) break;
      if (*c > 255) {
        r.failure = "Illegal code";
        break;
      }
      out(table[*c]);
      prev = *c;
      continue;
    }
    if (*c == 257) break;
    if (has[*c]) {
      out(table[*c]);
      if (!prev) {
        r.failure = "Illegal code";
        break;
      }
      ++next;
      if (!widen()) {
        r.failure = "Too large a code";
        break;
      }
      table[next] = table[*prev] + table[*c][0];
      has[next] = true;
    } else {
      if (!prev) {
        r.failure = "Illegal code";
        break;
      }
      const std::string s = table[*prev] + table[*prev][0];
      out(s);
      ++next;
      if (*c > next) {
        r.failure = "Illegal code";
        break;
      }
      if (!widen()) {
        r.failure = "Too large a code";
        break;
      }
      table[next] = s;
      has[next] = true;
    }
    prev = *c;
  }
  r.bitsUsed = in.bit;
  return r;
}

// The start of an order-2 de Bruijn sequence over all byte values: no pair
// of neighbours repeats, so the LZW compressor sends one code per byte.
inline Bytes DeBruijn(size_t n) {
  Bytes s;
  for (int a = 0; a < 256 && s.size() < n; ++a) {
    s.push_back(static_cast<uint8_t>(a));
    for (int b = a + 1; b < 256 && s.size() < n; ++b) {
      s.push_back(static_cast<uint8_t>(a));
      s.push_back(static_cast<uint8_t>(b));
    }
  }
  s.resize(n);
  return s;
}

inline Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Words from a small vocabulary: compresses like text.
inline Bytes TextLike(size_t n, uint32_t seed) {
  static const char* words[] = {"the ", "pack ", "file ",   "volume ", "entry ", "of ",
                                "and ", "LZW ",  "codec\n", "block ",  "8192 ",  "data, "};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const char* w = words[rng() % 12];
    while (*w && b.size() < n) b.push_back(static_cast<uint8_t>(*w++));
  }
  return b;
}

// The packer's block buffer: blocks are collected as they are written.
struct BlockBuffer {
  std::vector<uint8_t> block;
  uint32_t count = 0;
  Bytes out;
  std::vector<uint32_t> writes;  // the size of each block written
  explicit BlockBuffer(uint32_t size = 8192) : block(size) {}
  qv::CodecBlockSink Sink() {
    return {block.data(), &count, static_cast<uint32_t>(block.size()), [this] {
              out.insert(out.end(), block.begin(), block.begin() + count);
              writes.push_back(count);
            }};
  }
};

// Compresses with the program's compressor.
inline Bytes Compress(qv::LzwCompressAreas& areas, const Bytes& data, std::vector<std::string>* debug = nullptr,
                      std::vector<uint32_t>* writes = nullptr) {
  BlockBuffer buffer;
  qv::LzwCompressor lzw;
  lzw.areas = &areas;
  lzw.sink = buffer.Sink();
  if (debug) lzw.debugLine = [&](const std::string& s) { debug->push_back(s); };
  qv::LzwStart(lzw);
  for (uint8_t b : data) qv::LzwPut(lzw, b);
  qv::LzwFinish(lzw);
  if (writes) *writes = buffer.writes;
  return buffer.out;
}

// An entry's data as the volume reader hands it out: blocks of at most 8192
// bytes, each delivered in pieces of at most want (and at most piece) bytes.
struct BlockSource {
  std::vector<Bytes> blocks;
  size_t block = 0;        // index of the current block
  uint32_t remaining = 0;  // bytes of the current block not yet delivered
  size_t offset = 0;       // position in the current block
  uint32_t piece = 8192;
  bool started = false;

  static BlockSource Of(const Bytes& stream, size_t blockSize = 8192, uint32_t piece = 8192) {
    BlockSource s;
    for (size_t i = 0; i < stream.size(); i += blockSize)
      s.blocks.emplace_back(stream.begin() + i, stream.begin() + std::min(stream.size(), i + blockSize));
    s.piece = piece;
    return s;
  }

  uint32_t Get(uint8_t* destination, uint32_t want) {
    if (remaining == 0) {
      if (started) ++block;
      started = true;
      if (block >= blocks.size()) return 0;
      remaining = static_cast<uint32_t>(blocks[block].size());
      offset = 0;
    }
    const uint32_t got = std::min({remaining, want, piece});
    std::copy_n(blocks[block].begin() + offset, got, destination);
    offset += got;
    remaining -= got;
    return got;
  }
};

// An expander over a BlockSource that records everything it does.
struct ExpandRun {
  qv::LzwExpandResult result{};
  Bytes output;
  std::vector<uint32_t> writeSizes;
  std::vector<std::string> events;  // "write N", "close", "line ...", "ask ...", "debug ..."
  std::string failure;
  uint32_t totalWritten = 0;
  bool unexpectedEnd = false;
};

inline ExpandRun Expand(qv::LzwExpandAreas& areas, BlockSource source, int widthOffset = 2, bool answer = true,
                        bool debug = false) {
  ExpandRun run;
  auto lzw = std::make_unique<qv::LzwExpander>();
  lzw->areas = &areas;
  lzw->widthOffset = widthOffset;
  lzw->io.getBlock = [&](uint8_t* d, uint32_t want) { return source.Get(d, want); };
  lzw->io.blockRemaining = [&] { return source.remaining; };
  lzw->io.writeOutput = [&](const uint8_t* d, uint32_t n) {
    run.output.insert(run.output.end(), d, d + n);
    run.writeSizes.push_back(n);
    run.events.push_back("write " + std::to_string(n));
  };
  lzw->io.closeOutput = [&] { run.events.push_back("close"); };
  lzw->io.writeLine = [&](const std::string& s) { run.events.push_back("line " + s); };
  lzw->io.askYesNo = [&](const std::string& s) {
    run.events.push_back("ask " + s);
    return answer;
  };
  if (debug) lzw->io.debugLine = [&](const std::string& s) { run.events.push_back("debug " + s); };
  qv::StartEntryData(*lzw);
  run.result = qv::LzwExpand(*lzw);
  run.failure = lzw->failure;
  run.totalWritten = lzw->totalWritten;
  run.unexpectedEnd = lzw->unexpectedEnd;
  return run;
}

}  // namespace lzwtest
