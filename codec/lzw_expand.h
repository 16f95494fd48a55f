// The LZW expander. It reads an entry's compressed data in pieces from a
// source, writes the expanded bytes in 8192-byte pieces, and reaches the
// console only through the callbacks of LzwExpandIo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "codec/lzw_work_areas.h"

namespace qv {

inline constexpr uint32_t kLzwBlockSize = 8192;
// Expanded bytes kept, so that a code's string is copied from where it was
// last written; one older than that is gathered from the table.
inline constexpr uint32_t kLzwHistory = 1u << 18;
inline constexpr uint32_t kLzwHistoryKept = 1u << 16;  // after a slide
// Beyond the history: a pending piece, a string and the overrun of a copy.
inline constexpr uint32_t kLzwHistorySlack = kLzwBlockSize + 4096 + 32;

struct LzwExpandIo {
  // Puts the next piece of the entry's data (at most want bytes) at
  // destination and returns its length; 0 when no data is left.
  std::function<uint32_t(uint8_t* destination, uint32_t want)> getBlock;
  // Bytes of the current data block that getBlock has not delivered yet.
  std::function<uint32_t()> blockRemaining;
  // Expanded bytes for the output file; closeOutput closes it on a failure.
  std::function<void(const uint8_t* data, uint32_t n)> writeOutput;
  std::function<void()> closeOutput;
  // A console line, and a yes/no question.
  std::function<void(const std::string&)> writeLine;
  std::function<bool(const std::string&)> askYesNo;
  // A diagnostic line; empty unless DEBUG is on.
  std::function<void(const std::string&)> debugLine;
};

enum class LzwExpandResult {
  Complete,    // every block byte used: the end of the data item follows
  LeftUnread,  // bytes were left and the user chose to continue
  Failed,      // output written and closed; failure holds the message
};

struct LzwExpander {
  // Bound by the caller.
  LzwExpandAreas* areas = nullptr;
  LzwExpandIo io;
  int32_t widthOffset = 2;  // 1 for method 1 (late width change), else 2

  // Working state, reset by StartEntryData.
  int32_t width = 9;       // bits per code (9..12)
  int32_t mask = 511;      // 2^width - 1
  int32_t nextCode = 257;  // last code assigned
  int32_t previousCode = 4095;
  uint64_t bitBuffer = 0;  // unused bits of the input, the high bitsLeft bits
  int32_t bitsLeft = 0;
  uint32_t inputIndex = 0;    // next unused byte of input
  uint32_t inputFill = 0;     // bytes in input
  uint32_t outputCount = 0;   // bytes in output
  uint32_t outputSent = 0;    // of them, handed to writeOutput
  uint32_t outputBase = 0;    // stream position of output[0] (modulo 2^32)
  uint32_t totalWritten = 0;  // bytes handed to writeOutput
  bool unexpectedEnd = false;
  bool more = false;
  bool tableFilled = false;  // the table was reset for this entry
  std::string failure;       // "Too large a code", "Illegal code", "Wrongly formatted data"
  uint8_t input[kLzwBlockSize];
  uint8_t output[kLzwHistory + kLzwHistorySlack];
  uint32_t stringAt[4096];  // stream position of each code's string
  uint16_t stringLength[4096];
};

// widthOffset for an entry's method.
inline int32_t LzwWidthOffset(int32_t method) { return method == 1 ? 1 : 2; }

// Resets the state and the string table before any entry's data is read.
void StartEntryData(LzwExpander& lzw);

// Expands one entry's data. On Complete the caller consumes the 0x00 that
// ends the data; on Failed it raises the failure as malformed data.
LzwExpandResult LzwExpand(LzwExpander& lzw);

}  // namespace qv
