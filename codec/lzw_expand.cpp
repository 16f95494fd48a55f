#include "codec/lzw_expand.h"

namespace qv {

namespace {

constexpr int32_t kSingleByte = 4999;   // prefix of the codes 0-255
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

// Takes width bits, fetching no byte beyond those the code needs; false
// when the data ran out before the code was complete.
bool ReadCode(LzwExpander& lzw, int32_t& code) {
  while (lzw.bitsLeft < lzw.width) {
    if (lzw.inputIndex >= lzw.inputFill && !FetchPiece(lzw)) return false;
    lzw.bitBuffer = (lzw.bitBuffer << 8) | lzw.input[lzw.inputIndex++];
    lzw.bitsLeft += 8;
  }
  lzw.bitsLeft -= lzw.width;
  code = static_cast<int32_t>((lzw.bitBuffer >> lzw.bitsLeft) & static_cast<uint32_t>(lzw.mask));
  lzw.bitBuffer &= (1u << lzw.bitsLeft) - 1;
  return true;
}

inline void PutByte(LzwExpander& lzw, uint8_t byte) {
  if (lzw.outputCount == kLzwBlockSize) FlushOutput(lzw);
  lzw.output[lzw.outputCount++] = byte;
}

// Writes the string of code and returns its first byte, or -1 when code
// has no string. Every code is checked before it indexes the table.
int32_t PutString(LzwExpander& lzw, int32_t code) {
  LzwWorkAreas& a = *lzw.areas;
  int32_t* stack = a.first.data();
  const int32_t* prefixOf = a.second.data();
  const int32_t* byteOf = a.third.data();
  int32_t depth = 0;
  for (int32_t c = code; c <= kHighestCode; c = prefixOf[c]) {
    if (c < 0 || depth == kStackDepth) return -1;
    stack[depth++] = c;
  }
  if (depth == 0) return -1;
  const int32_t first = byteOf[stack[depth - 1]];
  if (lzw.outputCount + static_cast<uint32_t>(depth) <= kLzwBlockSize) {
    uint8_t* out = lzw.output + lzw.outputCount;
    lzw.outputCount += static_cast<uint32_t>(depth);
    while (depth > 0) *out++ = static_cast<uint8_t>(byteOf[stack[--depth]]);
  } else {
    while (depth > 0) PutByte(lzw, static_cast<uint8_t>(byteOf[stack[--depth]]));
  }
  return first;
}

// Widens the codes when the next one no longer fits.
bool Widen(LzwExpander& lzw) {
  if (lzw.mask - lzw.widthOffset < lzw.nextCode) {
    ++lzw.width;
    lzw.mask = 2 * lzw.mask + 1;
    if (lzw.mask > kStackDepth) return Fail(lzw, kTooLargeCode);
  }
  return true;
}

void Assign(LzwExpander& lzw, int32_t prefix, int32_t byte) {
  lzw.areas->second[lzw.nextCode] = prefix;
  lzw.areas->third[lzw.nextCode] = byte;
}

// False on a failure; stops quietly at the end code or when the data runs out.
bool ExpandCodes(LzwExpander& lzw) {
  const int32_t* prefixOf = lzw.areas->second.data();
  while (lzw.more) {
    int32_t code;
    if (!ReadCode(lzw, code)) break;
    const int32_t prefix = prefixOf[code];  // code <= mask <= 4095
    if (prefix >= 0) {
      const int32_t first = PutString(lzw, code);
      if (first < 0 || lzw.previousCode > kHighestCode) return Fail(lzw, kIllegalCode);
      ++lzw.nextCode;
      if (!Widen(lzw)) return false;
      Assign(lzw, lzw.previousCode, first);
    } else if (prefix == kUnassigned) {
      // The string that repeats itself: the previous string and its own first byte.
      const int32_t first = PutString(lzw, lzw.previousCode);
      if (first < 0) return Fail(lzw, kIllegalCode);
      PutByte(lzw, static_cast<uint8_t>(first));
      ++lzw.nextCode;
      if (code > lzw.nextCode) return Fail(lzw, kIllegalCode);
      if (!Widen(lzw)) return false;
      Assign(lzw, lzw.previousCode, first);
    } else if (code == kLzwClearCode) {
      ResetTable(lzw);
      if (!ReadCode(lzw, code)) break;
      if (code == kLzwEndCode) {
        lzw.more = false;
      } else {
        if (code > 255) return Fail(lzw, kIllegalCode);
        PutByte(lzw, static_cast<uint8_t>(code));
      }
    } else {
      lzw.more = false;
    }
    lzw.previousCode = code;
  }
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
