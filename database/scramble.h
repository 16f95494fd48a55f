// Content bytes of a scrambled database file pass through one fixed byte
// substitution that is its own inverse, so the same table scrambles and
// unscrambles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

// Every value is paired with value ^ 0xA5: no value maps to itself and each
// pair maps back, which is all the format asks of the table.
inline constexpr uint8_t kScrambleMask = 0xA5;

constexpr std::array<uint8_t, 256> MakeScrambleTable() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i ^ kScrambleMask);
  return table;
}

inline constexpr std::array<uint8_t, 256> kScrambleTable = MakeScrambleTable();

// Passes count bytes through the table in place.
void ScrambleBytes(uint8_t* bytes, size_t count);

}  // namespace qv
