// Writing items to the current writer.
#include <algorithm>

#include "database/database_file.h"
#include "database/item_encoding.h"
#include "platform/ascii_text.h"

namespace qv {

// 300 becomes 0xAC 0x02. Values below -16777216 go out as their unsigned 32-bit pattern in five
// groups, which GetNumber turns back.
void PutNumber(int32_t value) {
  uint32_t u = static_cast<uint32_t>(value);
  if ((u >> 24) == 0xFF) {
    // -16777216 .. -1: the groups of -value, all marked, then 0x00.
    uint32_t magnitude = 0u - u;
    do {
      PutByte(static_cast<uint8_t>((magnitude & 0x7F) | 0x80));
      magnitude >>= 7;
    } while (magnitude != 0);
    // The groups before it are all marked, so GetNumber reads on to this byte and negates: -1 is
    // 0x81 0x00.
    PutByte(0x00);
    return;
  }
  while (u >= 0x80) {
    PutByte(static_cast<uint8_t>((u & 0x7F) | 0x80));
    u >>= 7;
  }
  PutByte(static_cast<uint8_t>(u));
}

void PutString(const std::string& text) {
  // Never empty: a 0x00 length byte would read as the end of a list.
  if (text.empty()) {
    PutByte(1);
    PutByte(' ');
    return;
  }
  size_t length = std::min(text.size(), kShortStringMax);
  PutByte(static_cast<uint8_t>(length));
  for (size_t i = 0; i < length; ++i) PutByte(static_cast<uint8_t>(text[i]));
}

void PutSet(const uint8_t* bytes, int size) {
  int count = std::clamp(size, 0, static_cast<int>(kShortStringMax));
  while (count > 1 && bytes[count - 1] == 0) --count;
  // Reached only for a size of zero or less; the trim above leaves an all-zero set one byte.
  if (count == 0) {
    PutByte(1);
    PutByte(0);
    return;
  }
  PutByte(static_cast<uint8_t>(count));
  for (int i = 0; i < count; ++i) PutByte(bytes[i]);
}

// Type 6 of kind 1 gives 0x46, the type + 64 * kind that TryType compares.
void PutType(int type, int kind) { PutByte(static_cast<uint8_t>(((kind & 3) << 6) | (type & 0x3F))); }

void PutKey(const std::string& name, int32_t length) {
  PutString(name.substr(0, kKeyNameLimit));
  PutNumber(length);
}

void PutKeyType(const std::string& name, int32_t length, int type, int kind) {
  PutKey(name, length);
  PutType(type, kind);
}

void PutEnd() { PutByte(0x00); }

// The count may still be in the writer's buffer; PutBytes sends that buffer out ahead of the data.
void PutBlock(const void* data, uint32_t count) {
  PutNumber(static_cast<int32_t>(count));
  PutBytes(data, count);
}

}  // namespace qv
