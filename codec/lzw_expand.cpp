#include "codec/lzw_expand.h"

#include <algorithm>
#include <cstring>

#include "codec/big_endian.h"
#include "codec/force_inline.h"

namespace qv {

namespace {

constexpr int32_t kSingleByte = 4999;  // prefix of the codes 0-255
constexpr int32_t kPrefixClear = -2;
constexpr int32_t kPrefixEnd = -3;
constexpr int32_t kUnassigned = -1;
constexpr int32_t kNoCode = 4095;       // previous code before the first one
constexpr int32_t kHighestCode = 4094;  // codes above it end a prefix chain
constexpr int32_t kStackDepth = 4999;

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

// The state that changes with every code: held in a local record, which
// nothing else can see, so that it stays in registers, and handed back to
// the LzwExpander around every call that may use it.
struct Cursor {
  uint64_t bits;  // unused input bits, the high bitsLeft of them
  int32_t bitsLeft;
  uint32_t index;  // next unused byte of input
  uint32_t outCount;
  int32_t width;
  int32_t next;     // last code assigned
  int32_t prev;     // 4095 before the first code
  int32_t widenAt;  // the width grows when next passes it
};

QV_FORCE_INLINE Cursor LoadCursor(const LzwExpander& lzw) {
  return {lzw.bitBuffer, lzw.bitsLeft, lzw.inputIndex,   lzw.outputCount,
          lzw.width,     lzw.nextCode, lzw.previousCode, lzw.mask - lzw.widthOffset};
}

QV_FORCE_INLINE void SaveCursor(LzwExpander& lzw, const Cursor& s) {
  lzw.bitBuffer = s.bits;
  lzw.bitsLeft = s.bitsLeft;
  lzw.inputIndex = s.index;
  lzw.outputCount = s.outCount;
  lzw.width = s.width;
  lzw.nextCode = s.next;
  lzw.previousCode = s.prev;
}

// Byte by byte near the end of a piece, fetching the next piece only when
// the code needs a byte beyond it; false when the data ran out first.
QV_FORCE_INLINE bool ReadSlowly(LzwExpander& lzw, Cursor& s) {
  while (s.bitsLeft < s.width) {
    if (s.index >= lzw.inputFill) {
      SaveCursor(lzw, s);
      const bool got = FetchPiece(lzw);
      s = LoadCursor(lzw);
      if (!got) return false;
    }
    s.bits |= static_cast<uint64_t>(lzw.input[s.index++]) << (56 - s.bitsLeft);
    s.bitsLeft += 8;
  }
  return true;
}

// The bit reader: takes width bits. Away from the end of a piece eight
// bytes are loaded at once and as many whole ones kept as fit; the bits of
// the next byte that come along are its own, so taking it again later
// changes nothing.
QV_FORCE_INLINE bool ReadCode(LzwExpander& lzw, Cursor& s, int32_t& code) {
  if (s.bitsLeft < s.width) {
    if (lzw.inputFill - s.index >= 8) {
      s.bits |= LoadBigEndian64(lzw.input + s.index) >> s.bitsLeft;
      const uint32_t taken = static_cast<uint32_t>(63 - s.bitsLeft) >> 3;
      s.index += taken;
      s.bitsLeft += static_cast<int32_t>(taken * 8);
    } else if (!ReadSlowly(lzw, s)) {
      return false;
    }
  }
  code = static_cast<int32_t>(s.bits >> (64 - s.width));
  s.bits <<= s.width;
  s.bitsLeft -= s.width;
  return true;
}

// A full piece goes out as soon as a byte follows it, as it always has.
QV_FORCE_INLINE void SendFullPiece(LzwExpander& lzw, Cursor& s) {
  if (s.outCount - lzw.outputSent > kLzwBlockSize) {
    SaveCursor(lzw, s);
    SendOutput(lzw, false);
    s = LoadCursor(lzw);
  }
}

// n bytes from output + from, below outCount, to its end. Short strings,
// the most of them, go as two fixed moves, both read before either is
// written: bytes past the string's end are read from the history's slack
// and written where the next string will overwrite them.
QV_FORCE_INLINE void CopyString(uint8_t* output, Cursor& s, uint32_t from, uint32_t n) {
  uint8_t* const to = output + s.outCount;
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
  s.outCount += n;
}

// Writes the string of code, gathered through the table, at to and returns
// its first byte, or -1 when code has no string; n is its length. Prefixes
// are always smaller than their codes (EnterCode sees to it), so a chain
// has at most 4095 links and the stack cannot overflow; a chain that meets
// a code without a string leaves the loop as a huge unsigned value and is
// refused.
int32_t GatherString(LzwExpandAreas& areas, int32_t code, uint8_t* to, uint32_t& n) {
  uint8_t* const stackEnd = reinterpret_cast<uint8_t*>(areas.stack.data()) + kStackDepth;
  uint8_t* top = stackEnd;
  uint32_t c = static_cast<uint32_t>(code);
  while (c <= static_cast<uint32_t>(kHighestCode)) {
    *--top = static_cast<uint8_t>(areas.lastByte[c]);
    c = static_cast<uint32_t>(areas.prefix[c]);
  }
  if (c != static_cast<uint32_t>(kSingleByte)) return -1;
  n = static_cast<uint32_t>(stackEnd - top);
  std::memcpy(to, top, n);
  return *top;
}

// Writes the string of an assigned code above 255 and returns its first
// byte, or -1. Within the history it is copied from where it was written.
QV_FORCE_INLINE int32_t PutString(LzwExpander& lzw, Cursor& s, int32_t code) {
  const uint32_t from = lzw.stringAt[code] - lzw.outputBase;
  if (from < s.outCount) {
    const int32_t first = lzw.output[from];
    CopyString(lzw.output, s, from, lzw.stringLength[code]);
    return first;
  }
  uint32_t n = 0;
  const int32_t first = GatherString(*lzw.areas, code, lzw.output + s.outCount, n);
  s.outCount += n;
  return first;
}

// Enters the next code: the previous string and first, the first byte of
// the string just written at at, n bytes long, which the code after it will
// extend. The width grows when the code no longer fits. Returns the
// failure, or nullptr.
QV_FORCE_INLINE const char* EnterCode(LzwExpander& lzw, LzwExpandAreas& areas, Cursor& s, int32_t first, uint32_t at,
                                      uint32_t n) {
  if (s.prev > kHighestCode) return kIllegalCode;
  if (++s.next > s.widenAt) {
    ++s.width;
    lzw.mask = 2 * lzw.mask + 1;
    s.widenAt = lzw.mask - lzw.widthOffset;
    if (lzw.mask > kStackDepth) return kTooLargeCode;
  }
  // Keeps every chain strictly falling (see GatherString).
  if (s.prev >= s.next) return kIllegalCode;
  areas.prefix[s.next] = s.prev;
  areas.lastByte[s.next] = first;
  lzw.stringAt[s.next + 1] = at;
  lzw.stringLength[s.next + 1] = static_cast<uint16_t>(n + 1);
  return nullptr;
}

// The code about to be assigned, whose string repeats itself: the previous
// string, just written, and its own first byte, which goes to first.
QV_FORCE_INLINE const char* PutRepeatedString(LzwExpander& lzw, Cursor& s, int32_t code, int32_t& first) {
  // Before the first code there is no previous string to copy.
  if (s.prev > kHighestCode) return kIllegalCode;
  const uint32_t from = lzw.stringAt[s.next + 1] - lzw.outputBase;
  first = lzw.output[from];
  CopyString(lzw.output, s, from, lzw.stringLength[s.next + 1] - 1u);
  lzw.output[s.outCount++] = static_cast<uint8_t>(first);
  if (code > s.next + 1) {
    ++s.next;
    return kIllegalCode;
  }
  return nullptr;
}

bool Failed(LzwExpander& lzw, const Cursor& s, const char* failure) {
  SaveCursor(lzw, s);
  return Fail(lzw, failure);
}

// Expands codes until the end code, the end of the data or a failure
// (false). Each code's string is written, then the next code entered.
bool ExpandCodes(LzwExpander& lzw) {
  LzwExpandAreas& areas = *lzw.areas;
  Cursor s = LoadCursor(lzw);
  int32_t code;
  while (ReadCode(lzw, s, code)) {
    const uint32_t at = lzw.outputBase + s.outCount;
    const uint32_t start = s.outCount;
    int32_t first = code;
    const char* failure = nullptr;
    if (code < 256) {
      // A single byte, the most of the codes in data that does not repeat.
      lzw.output[s.outCount++] = static_cast<uint8_t>(code);
    } else if (const int32_t prefix = areas.prefix[code]; prefix >= 0) {  // code <= mask <= 4095
      first = PutString(lzw, s, code);
      if (first < 0) failure = kIllegalCode;
    } else if (prefix == kUnassigned) {
      failure = PutRepeatedString(lzw, s, code, first);
    } else if (code == kLzwClearCode) {
      SaveCursor(lzw, s);
      ResetTable(lzw);
      s = LoadCursor(lzw);
      if (!ReadCode(lzw, s, code)) break;
      if (code == kLzwEndCode) {
        s.prev = code;
        lzw.more = false;
        break;
      }
      if (code > 255) return Failed(lzw, s, kIllegalCode);
      // The first code after a clear enters nothing.
      lzw.stringAt[s.next + 1] = at;
      lzw.stringLength[s.next + 1] = 2;
      lzw.output[s.outCount++] = static_cast<uint8_t>(code);
      SendFullPiece(lzw, s);
      s.prev = code;
      continue;
    } else {
      s.prev = code;
      lzw.more = false;
      break;
    }
    if (!failure) failure = EnterCode(lzw, areas, s, first, at, s.outCount - start);
    if (failure) return Failed(lzw, s, failure);
    SendFullPiece(lzw, s);
    s.prev = code;
  }
  if (!lzw.unexpectedEnd) {
    // Whole bytes taken beyond the last code go back, so that the residual
    // counts them.
    s.index -= static_cast<uint32_t>(s.bitsLeft) >> 3;
    s.bitsLeft &= 7;
    s.bits &= ~(~uint64_t{0} >> s.bitsLeft);
  }
  SaveCursor(lzw, s);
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
