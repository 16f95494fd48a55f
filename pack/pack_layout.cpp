#include "pack/pack_layout.h"

#include <algorithm>
#include <cctype>

namespace qv {

PackLayout packLayout;

void ResetPackLayout() { packLayout = PackLayout{}; }

namespace {

// Division and remainder rounding towards minus infinity.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

}  // namespace

int32_t DayNumber(int32_t year, int32_t month, int32_t day) {
  int64_t c = FloorMod(year, 1900) - 56;
  int64_t m = month;
  // Bring the month into 1..12, carrying whole years into c.
  c += FloorDiv(m - 1, 12);
  m = FloorMod(m - 1, 12) + 1;
  if (m >= 3) {
    m -= 3;
  } else {
    m += 9;
    c -= 1;
  }
  // c * 365.25 rounded down, kept in integers.
  return static_cast<int32_t>(FloorDiv(c * 1461, 4) + FloorDiv(153 * m + 2, 5) + day);
}

void DayNumberToDate(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day) {
  int64_t x = 4 * static_cast<int64_t>(dayNumber) - 1;
  int64_t c = FloorDiv(x, 1461);
  x = FloorDiv(x - 1461 * c + 4, 4) * 5;
  int64_t m = FloorDiv(x - 3, 153);
  day = static_cast<int32_t>(FloorDiv(x - 153 * m + 2, 5));
  int64_t y = c + 1956;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  month = static_cast<int32_t>(m);
  year = static_cast<int32_t>(y);
}

uint8_t AttributeSetByte(int32_t attributes) {
  uint8_t set = 0;
  if (attributes & 0x10) set |= 1 << 3;  // directory
  if (attributes & 0x02) set |= 1 << 4;  // hidden
  if (attributes & 0x01) set |= 1 << 5;  // read-only
  if (attributes & 0x04) set |= 1 << 6;  // system
  if (attributes & 0x20) set |= 1 << 7;  // archive
  return set;
}

int32_t AttributesFromSetByte(uint8_t set) {
  int32_t attributes = 0;
  if (set & (1 << 3)) attributes |= 0x10;
  if (set & (1 << 4)) attributes |= 0x02;
  if (set & (1 << 5)) attributes |= 0x01;
  if (set & (1 << 6)) attributes |= 0x04;
  if (set & (1 << 7)) attributes |= 0x20;
  return attributes;
}

std::string MakeRelativeTo(const std::string& cur, const std::string& path) {
  size_t common = std::min(cur.size(), path.size());
  size_t lastSlash = std::string::npos;  // 0-based position of the last matching "\"
  for (size_t i = 0; i < common; ++i) {
    if (std::toupper(static_cast<unsigned char>(cur[i])) != std::toupper(static_cast<unsigned char>(path[i]))) break;
    if (cur[i] == '\\') lastSlash = i;
  }
  if (lastSlash == std::string::npos) return path;
  std::string result = path.substr(lastSlash + 1);
  // Every "\" of cur from the match on, except its final one, is a level up.
  for (size_t i = lastSlash; i + 1 < cur.size(); ++i) {
    if (cur[i] == '\\') result.insert(0, "..\\");
  }
  return result;
}

}  // namespace qv
