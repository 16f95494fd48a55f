// The three arrays the LZW compressor or the expander works in. PACK and
// UNPACK each make their own, zeroed, on first use and keep them for the run.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int32_t kLzwSlots = 5000;        // hash slots and table entries
inline constexpr int32_t kLzwClearCode = 256;
inline constexpr int32_t kLzwEndCode = 257;
inline constexpr int32_t kLzwFirstFreeCode = 258;
inline constexpr int32_t kLzwCodeLimit = 4094;    // the clear code follows code 4093

struct LzwWorkAreas {
  // compressor: parent slot of each hash slot (-1 free, 5000 single byte)
  // expander:   stack for reversing a string
  std::array<int32_t, kLzwSlots> first;
  // compressor: code of each hash slot
  // expander:   prefix code of each code (4999 single byte, -2 clear,
  //             -3 end, -1 not yet assigned)
  std::array<int32_t, kLzwSlots> second;
  // compressor: last byte of each hash slot's string
  // expander:   last byte of each code's string
  std::array<int32_t, kLzwSlots> third;
};

}  // namespace qv
