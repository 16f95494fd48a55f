// The three arrays the LZW compressor, or the expander, works in. PACK makes
// the compressor's and UNPACK the expander's, zeroed, on first use and keeps
// them for the run.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int32_t kLzwSlots = 5000;  // hash slots and table entries
inline constexpr int32_t kLzwClearCode = 256;
inline constexpr int32_t kLzwEndCode = 257;
inline constexpr int32_t kLzwFirstFreeCode = 258;
inline constexpr int32_t kLzwCodeLimit = 4094;  // the clear code follows code 4093

// One entry per hash slot.
struct LzwCompressAreas {
  std::array<int32_t, kLzwSlots> parentSlot;  // slot of the string's prefix (-1 free, 5000 single byte)
  std::array<int32_t, kLzwSlots> code;        // code of the slot's string
  std::array<int32_t, kLzwSlots> lastByte;    // last byte of the slot's string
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
