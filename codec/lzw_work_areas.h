// The LZW compressor's and the expander's work areas. PACK makes the
// compressor's and UNPACK the expander's, zeroed, on first use and keeps
// them for the run.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int32_t kLzwSlots = 5000;  // the expander's table entries
inline constexpr int32_t kLzwClearCode = 256;
inline constexpr int32_t kLzwEndCode = 257;
inline constexpr int32_t kLzwFirstFreeCode = 258;
inline constexpr int32_t kLzwCodeLimit = 4094;  // the clear code follows code 4093

// The compressor's strings, found by (prefix code, byte). Sixteen times as
// many slots as strings make a second probe rare, and a wrong guess about
// where a string ends costs the processor more than the larger table.
inline constexpr uint32_t kLzwHashSlots = 1u << 16;

struct LzwCompressAreas {
  // A used slot holds (prefix code << 8 | byte) + 1 in its top 20 bits and
  // the string's code in its low 12; a free slot is 0.
  std::array<uint32_t, kLzwHashSlots> slots{};
  // The slot of each code in the table, so that a reset frees only those.
  std::array<uint16_t, 4096> slotOf{};
  int32_t codesEntered = kLzwFirstFreeCode;  // codes 258 up to this one hold a slot
};

struct LzwExpandAreas {
  // The bytes of a string gathered last byte first.
  std::array<int32_t, kLzwSlots> stack;
  // Prefix code of each code (4999 single byte, -2 clear, -3 end, -1 not yet
  // assigned).
  std::array<int32_t, kLzwSlots> prefix;
  std::array<int32_t, kLzwSlots> lastByte;  // last byte of each code's string
};

}  // namespace qv
