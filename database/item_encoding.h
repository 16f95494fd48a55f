// Items of a database file: every value is preceded by a type byte that
// says how to read it, so a reader can step over anything it does not know;
// key items carry a name so that a value can be found by it.
//
// Number: signed 32-bit, 7-bit groups low first, bit 7 = more follows; a
//   value from -16777216 to -1 is written as its negation ended by 0x00.
// String: length byte and that many bytes; an empty string is written " ".
// Set: count byte and that many bytes, bit n of byte k = element 8k + n.
// Type byte: bits 0-5 item type, bits 6-7 kind (single, counted, runs, list).
// Key item: name (string), length L (number; 0 = not recorded, otherwise
//   the value after the type byte is |L| - 1 bytes), type byte, value.
//
// Reads go to the current reader, writes to the current writer. Malformed
// data raises EInvalidRFF.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Kinds of an item's value.
inline constexpr int kKindSingle = 0;
inline constexpr int kKindCounted = 1;
inline constexpr int kKindRuns = 2;
inline constexpr int kKindList = 3;

// Item types whose elements this system reads or writes by name.
inline constexpr int kTypeNone = 1;    // no bytes
inline constexpr int kTypeByte = 2;    // one byte (2 and 3)
inline constexpr int kTypeWord = 4;    // 16-bit little-endian
inline constexpr int kTypeReal = 5;    // stepped over only
inline constexpr int kTypeNumber = 6;  // a number (6 and 7)
inline constexpr int kTypeSet = 8;
inline constexpr int kTypeString = 9;  // a string (9 and 10)
inline constexpr int kTypeNamed = 11;  // a string and a number
inline constexpr int kTypeKey = 12;    // a nested key item
inline constexpr int kTypeLong = 13;   // four bytes
inline constexpr int kTypeBlock = 14;  // a number n and n raw bytes
inline constexpr int kTypeTyped = 15;  // a nested type byte and value

inline constexpr int kKeyNameLimit = 31;
// Values nest through key and typed elements; deeper nesting than this is
// refused so that crafted data cannot exhaust the stack.
inline constexpr int kItemNestingLimit = 1000;

struct ItemType {
  int type = 0;  // 0-63
  int kind = 0;  // 0-3
};

struct KeyHeader {
  std::string name;     // at most 31 characters
  uint32_t length = 0;  // |L|
};

// Reading.
int32_t GetNumber();
int16_t GetInteger();  // "Number out of range" outside -32768..32767
std::string GetString(int limit);
void GetString(std::string& text, int limit);  // the same, into text
void GetSet(uint8_t* bytes, int size);
ItemType GetTypeByte();
bool TryType(int type, int kind);
void ExpectType(int type, int kind);  // "expected item type N"
bool MoreItems();
KeyHeader GetKey();
void SkipItem(int type, int kind, uint32_t length);
void SkipItems();
bool FindKey(const std::string& name);
void RequireKey(const std::string& name);  // "<name> not found"

// Writing.
void PutNumber(int32_t value);
void PutString(const std::string& text);
void PutSet(const uint8_t* bytes, int size);
void PutType(int type, int kind);
void PutKey(const std::string& name, int32_t length);
void PutKeyType(const std::string& name, int32_t length, int type, int kind);
void PutEnd();
void PutBlock(const void* data, uint32_t count);

}  // namespace qv
