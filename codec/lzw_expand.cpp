#include "codec/lzw_expand.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kSingleByte = 4999;   // prefix of the codes 0-255
constexpr int32_t kPrefixClear = -2;
constexpr int32_t kPrefixEnd = -3;
constexpr int32_t kUnassigned = -1;
constexpr int32_t kNoCode = 4095;       // previous code before the first one
constexpr int32_t kHighestCode = 4094;  // codes above it end a prefix chain
constexpr int32_t kStackDepth = 4999;

// The per-code steps must sit in the decoding loop, where the state stays in
// registers, whatever the optimisation level.
#define QV_INLINE __attribute__((always_inline))

const char kIllegalCode[] = "Illegal code";
const char kTooLargeCode[] = "Too large a code";
const char kWronglyFormatted[] = "Wrongly formatted data";

bool Fail(LzwExpander& lzw, const char* message) {
  lzw.failure = message;
  return false;
}

void ResetTable(LzwExpander& lzw) {
  if (lzw.io.debugLine) lzw.io.debugLine("Clear table");
  LzwWorkAreas& a = *lzw.areas;
  for (int32_t c = 0; c < 256; ++c) {
    a.second[c] = kSingleByte;
    a.third[c] = c;
  }
  a.second[kLzwClearCode] = kPrefixClear;
  a.second[kLzwEndCode] = kPrefixEnd;
  for (int32_t c = kLzwFirstFreeCode; c <= kNoCode; ++c) a.second[c] = kUnassigned;
  lzw.nextCode = kLzwEndCode;
  lzw.width = 9;
  lzw.mask = 511;
}

void FlushOutput(LzwExpander& lzw) {
  if (lzw.outputCount == 0) return;
  const uint32_t n = lzw.outputCount;
  lzw.outputCount = 0;
  lzw.io.writeOutput(lzw.output, n);
  lzw.totalWritten += n;
}

// The next piece of input; false when the data has run out.
bool FetchPiece(LzwExpander& lzw) {
  lzw.inputIndex = 0;
  lzw.inputFill = lzw.io.getBlock(lzw.input, kLzwBlockSize);
  if (lzw.inputFill > kLzwBlockSize) lzw.inputFill = kLzwBlockSize;
  if (lzw.inputFill == 0) {
    lzw.unexpectedEnd = true;
    lzw.more = false;
    return false;
  }
  return true;
}

// Expands codes until the end code, the end of the data or a failure
// (false). The hot state is kept in locals, which nothing else can see, and
// handed back to the record around every call that may use it.
bool ExpandCodes(LzwExpander& lzw) {
  const int32_t* const prefixOf = lzw.areas->second.data();
  const int32_t* const byteOf = lzw.areas->third.data();
  int32_t* const prefixTable = lzw.areas->second.data();
  int32_t* const byteTable = lzw.areas->third.data();
  // The first work area is the stack on which a string is gathered, last
  // byte first, ending at stackEnd.
  uint8_t* const stackEnd = reinterpret_cast<uint8_t*>(lzw.areas->first.data()) + kStackDepth;
  const uint8_t* const input = lzw.input;
  uint8_t* const output = lzw.output;

  uint32_t bits = lzw.bitBuffer;     // unused input bits, the low bitsLeft of them
  int32_t bitsLeft = lzw.bitsLeft;
  uint32_t index = lzw.inputIndex;   // next unused byte of input
  uint32_t fill = lzw.inputFill;     // bytes in input
  uint32_t outCount = lzw.outputCount;
  int32_t width = lzw.width;
  int32_t mask = lzw.mask;
  int32_t next = lzw.nextCode;       // last code assigned
  int32_t prev = lzw.previousCode;   // 4095 before the first code
  int32_t widenAt = mask - lzw.widthOffset;  // the width grows when next passes it
  bool more = lzw.more;

  auto save = [&] {
    lzw.bitBuffer = bits;
    lzw.bitsLeft = bitsLeft;
    lzw.inputIndex = index;
    lzw.inputFill = fill;
    lzw.outputCount = outCount;
    lzw.width = width;
    lzw.mask = mask;
    lzw.nextCode = next;
    lzw.previousCode = prev;
    lzw.more = more;
  };
  auto load = [&] {
    bits = lzw.bitBuffer;
    bitsLeft = lzw.bitsLeft;
    index = lzw.inputIndex;
    fill = lzw.inputFill;
    outCount = lzw.outputCount;
    width = lzw.width;
    mask = lzw.mask;
    widenAt = mask - lzw.widthOffset;
    next = lzw.nextCode;
    prev = lzw.previousCode;
    more = lzw.more;
  };
  auto fail = [&](const char* message) {
    save();
    return Fail(lzw, message);
  };

  // Takes width bits, fetching no byte beyond those the code needs; false
  // when the data ran out before the code was complete.
  auto readCode = [&](int32_t& code) QV_INLINE {
    if (bitsLeft < width) {
      if (fill - index >= 2) {
        // Two bytes always complete a code of at most 12 bits.
        bits = (bits << 8) | input[index++];
        bitsLeft += 8;
        if (bitsLeft < width) {
          bits = (bits << 8) | input[index++];
          bitsLeft += 8;
        }
      } else {
        while (bitsLeft < width) {
          if (index >= fill) {
            save();
            const bool got = FetchPiece(lzw);
            load();
            if (!got) return false;
          }
          bits = (bits << 8) | input[index++];
          bitsLeft += 8;
        }
      }
    }
    bitsLeft -= width;
    code = static_cast<int32_t>((bits >> bitsLeft) & static_cast<uint32_t>(mask));
    bits &= (1u << bitsLeft) - 1;
    return true;
  };

  auto flush = [&] {
    save();
    FlushOutput(lzw);
    load();
  };

  auto putByte = [&](uint8_t byte) QV_INLINE {
    if (outCount == kLzwBlockSize) flush();
    output[outCount++] = byte;
  };

  // Writes the string of code and returns its first byte, or -1 when code
  // has no string. Prefixes are always smaller than their codes (assign
  // sees to it), so a chain has at most 4095 links and the stack cannot
  // overflow; a chain that meets a code without a string leaves the loop
  // as a huge unsigned value and is refused.
  auto putString = [&](int32_t code) QV_INLINE -> int32_t {
    uint8_t* top = stackEnd;
    uint32_t c = static_cast<uint32_t>(code);
    while (c <= static_cast<uint32_t>(kHighestCode)) {
      *--top = static_cast<uint8_t>(byteOf[c]);
      c = static_cast<uint32_t>(prefixOf[c]);
    }
    if (c != static_cast<uint32_t>(kSingleByte)) return -1;
    const int32_t first = *top;
    uint32_t n = static_cast<uint32_t>(stackEnd - top);
    if (n <= 16 && kLzwBlockSize - outCount >= 16) {
      // Short strings, the most of them, as two fixed moves: the bytes read
      // past the string's end lie in the same work area, and those written
      // past it are overwritten by the next string.
      std::memcpy(output + outCount, top, 8);
      std::memcpy(output + outCount + 8, top + 8, 8);
      outCount += n;
      return first;
    }
    while (n > 0) {
      if (outCount == kLzwBlockSize) flush();
      const uint32_t m = std::min(n, kLzwBlockSize - outCount);
      std::memcpy(output + outCount, top, m);
      outCount += m;
      top += m;
      n -= m;
    }
    return first;
  };

  // Counts the code about to be assigned; the width grows when it no
  // longer fits.
  auto countCode = [&]() QV_INLINE {
    if (++next > widenAt) {
      ++width;
      mask = 2 * mask + 1;
      widenAt = mask - lzw.widthOffset;
      if (mask > kStackDepth) return false;
    }
    return true;
  };

  while (more) {
    int32_t code;
    if (!readCode(code)) break;
    const int32_t prefix = prefixOf[code];  // code <= mask <= 4095
    if (prefix >= 0) {
      const int32_t first = putString(code);
      if (first < 0 || prev > kHighestCode) return fail(kIllegalCode);
      if (!countCode()) return fail(kTooLargeCode);
      // Keeps every chain strictly falling (see putString).
      if (prev >= next) return fail(kIllegalCode);
      prefixTable[next] = prev;
      byteTable[next] = first;
    } else if (prefix == kUnassigned) {
      // The string that repeats itself: the previous string and its own first byte.
      const int32_t first = putString(prev);
      if (first < 0) return fail(kIllegalCode);
      putByte(static_cast<uint8_t>(first));
      if (code > next + 1) {
        ++next;
        return fail(kIllegalCode);
      }
      if (!countCode()) return fail(kTooLargeCode);
      if (prev >= next) return fail(kIllegalCode);
      prefixTable[next] = prev;
      byteTable[next] = first;
    } else if (code == kLzwClearCode) {
      save();
      ResetTable(lzw);
      load();
      if (!readCode(code)) break;
      if (code == kLzwEndCode) {
        more = false;
      } else {
        if (code > 255) return fail(kIllegalCode);
        putByte(static_cast<uint8_t>(code));
      }
    } else {
      more = false;
    }
    prev = code;
  }
  save();
  return true;
}

}  // namespace

void StartEntryData(LzwExpander& lzw) {
  ResetTable(lzw);
  lzw.previousCode = kNoCode;
  lzw.bitBuffer = 0;
  lzw.bitsLeft = 0;
  lzw.inputIndex = 0;
  lzw.inputFill = 0;
  lzw.outputCount = 0;
  lzw.totalWritten = 0;
  lzw.unexpectedEnd = false;
  lzw.more = false;
  lzw.failure.clear();
}

LzwExpandResult LzwExpand(LzwExpander& lzw) {
  lzw.unexpectedEnd = false;
  lzw.more = true;
  lzw.totalWritten = 0;
  lzw.previousCode = kNoCode;
  FetchPiece(lzw);
  if (!ExpandCodes(lzw)) {
    FlushOutput(lzw);
    lzw.io.closeOutput();
    return LzwExpandResult::Failed;
  }
  FlushOutput(lzw);
  if (lzw.unexpectedEnd) lzw.io.writeLine("***Unexpected end of data");
  const uint32_t residual = lzw.io.blockRemaining() + (lzw.inputFill - lzw.inputIndex);
  if (residual != 0) {
    lzw.io.writeLine("residual byte count=" + std::to_string(residual));
    if (lzw.io.askYesNo("Continue?")) return LzwExpandResult::LeftUnread;
    lzw.io.closeOutput();
    lzw.failure = kWronglyFormatted;
    return LzwExpandResult::Failed;
  }
  return LzwExpandResult::Complete;
}

}  // namespace qv
