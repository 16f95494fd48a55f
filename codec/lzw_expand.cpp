#include "codec/lzw_expand.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kSingleByte = 4999;  // prefix of the codes 0-255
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

void FillTable(LzwExpander& lzw) {
  LzwExpandAreas& a = *lzw.areas;
  for (int32_t c = 0; c < 256; ++c) {
    a.prefix[c] = kSingleByte;
    a.lastByte[c] = c;
  }
  a.prefix[kLzwClearCode] = kPrefixClear;
  a.prefix[kLzwEndCode] = kPrefixEnd;
  for (int32_t c = kLzwFirstFreeCode; c <= kNoCode; ++c) a.prefix[c] = kUnassigned;
  lzw.nextCode = kLzwEndCode;
  lzw.width = 9;
  lzw.mask = 511;
  lzw.tableFilled = true;
}

void ResetTable(LzwExpander& lzw) {
  if (lzw.io.debugLine) lzw.io.debugLine("Clear table");
  FillTable(lzw);
}

// Hands every full piece on while bytes follow it; all: the rest as well.
void SendOutput(LzwExpander& lzw, bool all) {
  while (lzw.outputCount - lzw.outputSent > kLzwBlockSize || (all && lzw.outputCount > lzw.outputSent)) {
    const uint32_t n = std::min(lzw.outputCount - lzw.outputSent, kLzwBlockSize);
    lzw.io.writeOutput(lzw.output + lzw.outputSent, n);
    lzw.outputSent += n;
    lzw.totalWritten += n;
  }
  if (lzw.outputCount > kLzwHistory) {
    // The latest bytes move to the front; all unsent ones are among them.
    const uint32_t shift = lzw.outputCount - kLzwHistoryKept;
    std::memmove(lzw.output, lzw.output + shift, kLzwHistoryKept);
    lzw.outputCount -= shift;
    lzw.outputSent -= shift;
    lzw.outputBase += shift;
  }
}

void FlushOutput(LzwExpander& lzw) { SendOutput(lzw, true); }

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
  const int32_t* const prefixOf = lzw.areas->prefix.data();
  const int32_t* const byteOf = lzw.areas->lastByte.data();
  int32_t* const prefixTable = lzw.areas->prefix.data();
  int32_t* const byteTable = lzw.areas->lastByte.data();
  uint32_t* const stringAt = lzw.stringAt;
  uint16_t* const stringLength = lzw.stringLength;
  // A string is gathered on the stack, last byte first, ending at stackEnd.
  uint8_t* const stackEnd = reinterpret_cast<uint8_t*>(lzw.areas->stack.data()) + kStackDepth;
  const uint8_t* const input = lzw.input;
  uint8_t* const output = lzw.output;

  uint32_t bits = lzw.bitBuffer;  // unused input bits, the low bitsLeft of them
  int32_t bitsLeft = lzw.bitsLeft;
  uint32_t index = lzw.inputIndex;  // next unused byte of input
  uint32_t fill = lzw.inputFill;    // bytes in input
  uint32_t outCount = lzw.outputCount;
  uint32_t outSent = lzw.outputSent;
  uint32_t outBase = lzw.outputBase;
  int32_t width = lzw.width;
  int32_t mask = lzw.mask;
  int32_t next = lzw.nextCode;               // last code assigned
  int32_t prev = lzw.previousCode;           // 4095 before the first code
  int32_t widenAt = mask - lzw.widthOffset;  // the width grows when next passes it
  bool more = lzw.more;
  // The previous code's string: where it was written and its length.
  uint32_t lastAt = 0;
  uint32_t lastLength = 0;

  auto save = [&] {
    lzw.bitBuffer = bits;
    lzw.bitsLeft = bitsLeft;
    lzw.inputIndex = index;
    lzw.inputFill = fill;
    lzw.outputCount = outCount;
    lzw.outputSent = outSent;
    lzw.outputBase = outBase;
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
    outSent = lzw.outputSent;
    outBase = lzw.outputBase;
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

  // A full piece goes out as soon as a byte follows it, as it always has.
  auto send = [&]() QV_INLINE {
    if (outCount - outSent > kLzwBlockSize) {
      save();
      SendOutput(lzw, false);
      load();
    }
  };

  // n bytes from output + from, below outCount, to its end. Short strings,
  // the most of them, go as two fixed moves, both read before either is
  // written: bytes past the string's end are read from the history's slack
  // and written where the next string will overwrite them.
  auto copyString = [&](uint32_t from, uint32_t n) QV_INLINE {
    uint8_t* const to = output + outCount;
    const uint8_t* const source = output + from;
    if (n <= 16) {
      uint64_t a, b;
      std::memcpy(&a, source, 8);
      std::memcpy(&b, source + 8, 8);
      std::memcpy(to, &a, 8);
      std::memcpy(to + 8, &b, 8);
    } else {
      std::memcpy(to, source, n);
    }
    outCount += n;
  };

  // Writes the string of code, gathered through the table, and returns its
  // first byte, or -1 when code has no string. Prefixes are always smaller
  // than their codes (assign sees to it), so a chain has at most 4095 links
  // and the stack cannot overflow; a chain that meets a code without a
  // string leaves the loop as a huge unsigned value and is refused.
  auto gatherString = [&](int32_t code) -> int32_t {
    uint8_t* top = stackEnd;
    uint32_t c = static_cast<uint32_t>(code);
    while (c <= static_cast<uint32_t>(kHighestCode)) {
      *--top = static_cast<uint8_t>(byteOf[c]);
      c = static_cast<uint32_t>(prefixOf[c]);
    }
    if (c != static_cast<uint32_t>(kSingleByte)) return -1;
    const uint32_t n = static_cast<uint32_t>(stackEnd - top);
    std::memcpy(output + outCount, top, n);
    outCount += n;
    return *top;
  };

  // Writes the string of an assigned code and returns its first byte, or -1.
  auto putString = [&](int32_t code) QV_INLINE -> int32_t {
    if (code < 256) {
      output[outCount++] = static_cast<uint8_t>(code);
      return code;
    }
    // Within the history: copied from where it was written.
    const uint32_t from = stringAt[code] - outBase;
    if (from < outCount) {
      const int32_t first = output[from];
      copyString(from, stringLength[code]);
      return first;
    }
    return gatherString(code);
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

  // The new code: the previous string and the first byte of the current.
  auto assign = [&](int32_t first) QV_INLINE {
    prefixTable[next] = prev;
    byteTable[next] = first;
    stringAt[next] = lastAt;
    stringLength[next] = static_cast<uint16_t>(lastLength + 1);
  };

  while (more) {
    int32_t code;
    if (!readCode(code)) break;
    const int32_t prefix = prefixOf[code];  // code <= mask <= 4095
    if (prefix >= 0) {
      const uint32_t at = outBase + outCount;
      const int32_t first = putString(code);
      if (first < 0 || prev > kHighestCode) return fail(kIllegalCode);
      if (!countCode()) return fail(kTooLargeCode);
      // Keeps every chain strictly falling (see gatherString).
      if (prev >= next) return fail(kIllegalCode);
      assign(first);
      lastLength = outBase + outCount - at;
      lastAt = at;
      send();
    } else if (prefix == kUnassigned) {
      // The string that repeats itself: the previous string, just written,
      // and its own first byte.
      if (prev > kHighestCode) return fail(kIllegalCode);
      const uint32_t at = outBase + outCount;
      const uint32_t from = lastAt - outBase;
      const int32_t first = output[from];
      copyString(from, lastLength);
      output[outCount++] = static_cast<uint8_t>(first);
      if (code > next + 1) {
        ++next;
        return fail(kIllegalCode);
      }
      if (!countCode()) return fail(kTooLargeCode);
      if (prev >= next) return fail(kIllegalCode);
      assign(first);
      lastLength = lastLength + 1;
      lastAt = at;
      send();
    } else if (code == kLzwClearCode) {
      save();
      ResetTable(lzw);
      load();
      if (!readCode(code)) break;
      if (code == kLzwEndCode) {
        more = false;
      } else {
        if (code > 255) return fail(kIllegalCode);
        lastAt = outBase + outCount;
        lastLength = 1;
        output[outCount++] = static_cast<uint8_t>(code);
        send();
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
  if (lzw.io.debugLine) lzw.io.debugLine("Clear table");
  // Filled by LzwExpand: most entries are not LZW and need no table.
  lzw.tableFilled = false;
  lzw.nextCode = kLzwEndCode;
  lzw.width = 9;
  lzw.mask = 511;
  lzw.previousCode = kNoCode;
  lzw.bitBuffer = 0;
  lzw.bitsLeft = 0;
  lzw.inputIndex = 0;
  lzw.inputFill = 0;
  lzw.outputCount = 0;
  lzw.outputSent = 0;
  lzw.outputBase = 0;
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
  if (!lzw.tableFilled) FillTable(lzw);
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
