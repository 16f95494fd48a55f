#include "codec/lzw_expand.h"

#include <algorithm>
#include <cstring>

#include "codec/big_endian.h"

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
// registers, whatever the optimisation level; a compiler that knows no such
// request decides alone.
#if defined(__GNUC__) || defined(__clang__)
#define QV_INLINE __attribute__((always_inline))
#else
#define QV_INLINE
#endif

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
// (false). The state that changes with every code is kept in locals, which
// nothing else can see, and handed back to the record around every call
// that may use it.
bool ExpandCodes(LzwExpander& lzw) {
  LzwExpandAreas& areas = *lzw.areas;
  const uint8_t* const input = lzw.input;
  uint8_t* const output = lzw.output;

  uint64_t bits = lzw.bitBuffer;  // unused input bits, the high bitsLeft of them
  int32_t bitsLeft = lzw.bitsLeft;
  uint32_t index = lzw.inputIndex;  // next unused byte of input
  uint32_t outCount = lzw.outputCount;
  int32_t width = lzw.width;
  int32_t next = lzw.nextCode;                   // last code assigned
  int32_t prev = lzw.previousCode;               // 4095 before the first code
  int32_t widenAt = lzw.mask - lzw.widthOffset;  // the width grows when next passes it

  auto save = [&] {
    lzw.bitBuffer = bits;
    lzw.bitsLeft = bitsLeft;
    lzw.inputIndex = index;
    lzw.outputCount = outCount;
    lzw.width = width;
    lzw.nextCode = next;
    lzw.previousCode = prev;
  };
  auto load = [&] {
    bits = lzw.bitBuffer;
    bitsLeft = lzw.bitsLeft;
    index = lzw.inputIndex;
    outCount = lzw.outputCount;
    width = lzw.width;
    widenAt = lzw.mask - lzw.widthOffset;
    next = lzw.nextCode;
    prev = lzw.previousCode;
  };

  // Byte by byte near the end of a piece, fetching the next piece only when
  // the code needs a byte beyond it; false when the data ran out first.
  auto readSlowly = [&]() -> bool {
    while (bitsLeft < width) {
      if (index >= lzw.inputFill) {
        save();
        const bool got = FetchPiece(lzw);
        load();
        if (!got) return false;
      }
      bits |= static_cast<uint64_t>(input[index++]) << (56 - bitsLeft);
      bitsLeft += 8;
    }
    return true;
  };

  // Takes width bits. Away from the end of a piece eight bytes are loaded
  // at once and as many whole ones kept as fit; the bits of the next byte
  // that come along are its own, so taking it again later changes nothing.
  auto readCode = [&](int32_t& code) QV_INLINE {
    if (bitsLeft < width) {
      if (lzw.inputFill - index >= 8) {
        bits |= LoadBigEndian64(input + index) >> bitsLeft;
        const uint32_t taken = static_cast<uint32_t>(63 - bitsLeft) >> 3;
        index += taken;
        bitsLeft += static_cast<int32_t>(taken * 8);
      } else if (!readSlowly()) {
        return false;
      }
    }
    code = static_cast<int32_t>(bits >> (64 - width));
    bits <<= width;
    bitsLeft -= width;
    return true;
  };

  // A full piece goes out as soon as a byte follows it, as it always has.
  auto send = [&]() QV_INLINE {
    if (outCount - lzw.outputSent > kLzwBlockSize) {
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
    uint8_t* const stackEnd = reinterpret_cast<uint8_t*>(areas.stack.data()) + kStackDepth;
    uint8_t* top = stackEnd;
    uint32_t c = static_cast<uint32_t>(code);
    while (c <= static_cast<uint32_t>(kHighestCode)) {
      *--top = static_cast<uint8_t>(areas.lastByte[c]);
      c = static_cast<uint32_t>(areas.prefix[c]);
    }
    if (c != static_cast<uint32_t>(kSingleByte)) return -1;
    const uint32_t n = static_cast<uint32_t>(stackEnd - top);
    std::memcpy(output + outCount, top, n);
    outCount += n;
    return *top;
  };

  // Writes the string of an assigned code above 255 and returns its first
  // byte, or -1.
  auto putString = [&](int32_t code) QV_INLINE -> int32_t {
    // Within the history: copied from where it was written.
    const uint32_t from = lzw.stringAt[code] - lzw.outputBase;
    if (from < outCount) {
      const int32_t first = output[from];
      copyString(from, lzw.stringLength[code]);
      return first;
    }
    return gatherString(code);
  };

  // Counts the code about to be assigned; the width grows when it no
  // longer fits.
  auto countCode = [&]() QV_INLINE {
    if (++next > widenAt) {
      ++width;
      lzw.mask = 2 * lzw.mask + 1;
      widenAt = lzw.mask - lzw.widthOffset;
      if (lzw.mask > kStackDepth) return false;
    }
    return true;
  };

  // The new code: the previous string and the first byte of the current.
  // Its place and length were noted when the previous string was written.
  auto assign = [&](int32_t first) QV_INLINE {
    areas.prefix[next] = prev;
    areas.lastByte[next] = first;
  };

  // The string just written at at, n bytes: the next code to be assigned
  // will be it and one more byte.
  auto noteString = [&](uint32_t at, uint32_t n) QV_INLINE {
    lzw.stringAt[next + 1] = at;
    lzw.stringLength[next + 1] = static_cast<uint16_t>(n + 1);
  };

  // A failure leaves the loop with its message; the state goes back to the
  // record in one place.
  const char* failure = nullptr;
  for (;;) {
    int32_t code;
    if (!readCode(code)) break;
    const uint32_t at = lzw.outputBase + outCount;
    if (code < 256) {
      // A single byte, the most of the codes in data that does not repeat.
      output[outCount++] = static_cast<uint8_t>(code);
      if (prev > kHighestCode) {
        failure = kIllegalCode;
        break;
      }
      if (!countCode()) {
        failure = kTooLargeCode;
        break;
      }
      // Keeps every chain strictly falling (see gatherString).
      if (prev >= next) {
        failure = kIllegalCode;
        break;
      }
      assign(code);
      noteString(at, 1);
      send();
      prev = code;
      continue;
    }
    const int32_t prefix = areas.prefix[code];  // code <= mask <= 4095
    if (prefix >= 0) {
      const int32_t first = putString(code);
      if (first < 0 || prev > kHighestCode) {
        failure = kIllegalCode;
        break;
      }
      if (!countCode()) {
        failure = kTooLargeCode;
        break;
      }
      if (prev >= next) {
        failure = kIllegalCode;
        break;
      }
      assign(first);
      noteString(at, lzw.outputBase + outCount - at);
    } else if (prefix == kUnassigned) {
      // The string that repeats itself: the previous string, just written,
      // and its own first byte.
      if (prev > kHighestCode) {
        failure = kIllegalCode;
        break;
      }
      const uint32_t from = lzw.stringAt[next + 1] - lzw.outputBase;
      const uint32_t n = lzw.stringLength[next + 1];
      const int32_t first = output[from];
      copyString(from, n - 1);
      output[outCount++] = static_cast<uint8_t>(first);
      if (code > next + 1) {
        ++next;
        failure = kIllegalCode;
        break;
      }
      if (!countCode()) {
        failure = kTooLargeCode;
        break;
      }
      if (prev >= next) {
        failure = kIllegalCode;
        break;
      }
      assign(first);
      noteString(at, n);
    } else if (code == kLzwClearCode) {
      save();
      ResetTable(lzw);
      load();
      if (!readCode(code)) break;
      if (code == kLzwEndCode) {
        prev = code;
        lzw.more = false;
        break;
      }
      if (code > 255) {
        failure = kIllegalCode;
        break;
      }
      noteString(lzw.outputBase + outCount, 1);
      output[outCount++] = static_cast<uint8_t>(code);
    } else {
      prev = code;
      lzw.more = false;
      break;
    }
    send();
    prev = code;
  }
  if (failure) {
    save();
    return Fail(lzw, failure);
  }
  if (!lzw.unexpectedEnd) {
    // Whole bytes taken beyond the last code go back, so that the residual
    // counts them.
    index -= static_cast<uint32_t>(bitsLeft) >> 3;
    bitsLeft &= 7;
    bits &= ~(~uint64_t{0} >> bitsLeft);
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
