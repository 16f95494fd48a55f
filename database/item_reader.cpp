// Reading items from the current reader: numbers, strings, sets, type
// bytes, key headers, and stepping over values to find a key.
#include <algorithm>
#include <cstring>

#include "database/database_file.h"
#include "database/invalid_rff.h"
#include "database/item_encoding.h"

namespace qv {

namespace {

[[noreturn]] void RaiseFormat(const std::string& message) {
  int64_t p = ReadPosition() - 1;
  throw EInvalidRFF(message, p, QV_HERE);
}

// Moves the read position count bytes on without reading them.
void StepOver(int64_t count) {
  if (count > 0) SeekTo(ReadPosition() + count);
}

void SkipValue(int type, int kind, uint32_t length, int depth);

// The exponent of a real must land in 0..255 once adjusted; the mantissa is
// a run of bytes ended by one below 0x80.
void SkipReal() {
  uint32_t e = static_cast<uint32_t>(GetNumber());
  if (e == 0) return;
  if (e & 1) e = 1u - e;
  e = (e + 258u) >> 1;
  if (e > 255) RaiseFormat("Number out of range");
  while (GetByte() >= 0x80) {
  }
}

void SkipElement(int type, int depth) {
  switch (type) {
    case 1: break;
    case 2:
    case 3: GetByte(); break;
    case 4: GetWord(); break;
    case 5: SkipReal(); break;
    case 6:
    case 7: GetNumber(); break;
    case 8:
    case 9:
    case 10: StepOver(GetByte()); break;
    case 11:
      StepOver(GetByte());
      GetNumber();
      break;
    case 12: {
      KeyHeader key = GetKey();
      ItemType item = GetTypeByte();
      SkipValue(item.type, item.kind, key.length, depth + 1);
      break;
    }
    case 13: GetLongWord(); break;
    case 14: {
      int32_t n = GetNumber();
      // Stepping back would walk the same bytes again, possibly for ever.
      if (n < 0) RaiseFormat("Number out of range");
      StepOver(n);
      break;
    }
    case 15: {
      ItemType item = GetTypeByte();
      SkipValue(item.type, item.kind, 0, depth + 1);
      break;
    }
    default: RaiseFormat("Illegal item type");
  }
}

void SkipValue(int type, int kind, uint32_t length, int depth) {
  if (length != 0) {
    StepOver(static_cast<int64_t>(length) - 1);
    return;
  }
  if (depth >= kItemNestingLimit) RaiseFormat("Items nested too deep");
  switch (kind) {
    case kKindSingle: SkipElement(type, depth); break;
    case kKindCounted: {
      int32_t n = GetNumber();
      // Elements of type 1 have no bytes: any count of them is stepped over.
      if (type == kTypeNone) break;
      for (int32_t i = 0; i < n; ++i) SkipElement(type, depth);
      break;
    }
    case kKindRuns:
      for (uint8_t count = GetByte(); count != 0; count = GetByte()) {
        GetNumber();
        if (type == kTypeNone) continue;
        for (int i = 0; i < count; ++i) SkipElement(type, depth);
      }
      break;
    default:
      while (MoreItems()) {
        // An element without bytes cannot come before the list's 0x00:
        // the list would never end.
        if (type == kTypeNone) RaiseFormat("Illegal item type");
        SkipElement(type, depth);
      }
      break;
  }
}

}  // namespace

int32_t GetNumber() {
  uint32_t sum = 0;
  int shift = 0;
  uint8_t b;
  do {
    b = GetByte();
    sum += static_cast<uint32_t>(b & 0x7F) << shift;
    shift += 7;
  } while (b >= 0x80 && shift <= 32);
  if (b == 0x00) sum = 0u - sum;
  return static_cast<int32_t>(sum);
}

int16_t GetInteger() {
  int32_t value = GetNumber();
  if (value < -32768 || value > 32767) RaiseFormat("Number out of range");
  return static_cast<int16_t>(value);
}

std::string GetString(int limit) {
  std::string text;
  GetString(text, limit);
  return text;
}

void GetString(std::string& text, int limit) {
  int length = GetByte();
  int keep = std::clamp(limit, 0, length);
  text.resize(static_cast<size_t>(keep));
  GetBytes(text.data(), static_cast<uint32_t>(keep));
  StepOver(length - keep);
}

void GetSet(uint8_t* bytes, int size) {
  int count = GetByte();
  int keep = std::clamp(size, 0, count);
  GetBytes(bytes, static_cast<uint32_t>(keep));
  if (size > keep) std::memset(bytes + keep, 0, static_cast<size_t>(size - keep));
  StepOver(count - keep);
}

ItemType GetTypeByte() {
  uint8_t b = GetByte();
  return ItemType{b & 0x3F, b >> 6};
}

bool TryType(int type, int kind) {
  if (GetByte() == type + 64 * kind) return true;
  StepBack();
  return false;
}

void ExpectType(int type, int kind) {
  int expected = type + 64 * kind;
  if (GetByte() != expected) RaiseFormat("expected item type " + std::to_string(expected));
}

bool MoreItems() {
  if (GetByte() == 0x00) return false;
  StepBack();
  return true;
}

KeyHeader GetKey() {
  KeyHeader key;
  key.name = GetString(kKeyNameLimit);
  int32_t length = GetNumber();
  // |L| in unsigned arithmetic: -2147483648 has no positive int32.
  key.length = length < 0 ? 0u - static_cast<uint32_t>(length) : static_cast<uint32_t>(length);
  return key;
}

void SkipItem(int type, int kind, uint32_t length) { SkipValue(type, kind, length, 0); }

void SkipItems() {
  while (MoreItems()) {
    ItemType item = GetTypeByte();
    SkipItem(item.type, item.kind, 0);
  }
}

bool FindKey(const std::string& name) {
  while (MoreItems()) {
    KeyHeader key = GetKey();
    if (key.name == name) {
      MoreItems();
      return true;
    }
    ItemType item = GetTypeByte();
    SkipItem(item.type, item.kind, key.length);
  }
  return false;
}

void RequireKey(const std::string& name) {
  if (!FindKey(name) && !name.empty()) RaiseFormat(name + " not found");
}

}  // namespace qv
