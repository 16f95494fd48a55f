#include "codec/lzw_compress.h"

namespace qv {

namespace {

constexpr int32_t kNoSlot = kLzwSlots;   // no pending string; parent of a single byte
constexpr int32_t kFreeSlot = -1;
constexpr int32_t kProbeStep = 67;

// Park-Miller minimal standard generator.
uint32_t NextRandom(uint32_t& seed) {
  seed = static_cast<uint32_t>((static_cast<uint64_t>(seed) * 16807u) % 2147483647u);
  return seed;
}

inline void PutByte(CodecBlockSink& sink, uint8_t byte) {
  sink.data[(*sink.count)++] = byte;
  if (*sink.count >= sink.size) {
    sink.write();
    *sink.count = 0;
  }
}

inline void Emit(LzwCompressor& lzw, int32_t code) {
  const int32_t k = lzw.widthExcess;
  int32_t p = lzw.pendingBits;
  PutByte(lzw.sink, static_cast<uint8_t>((lzw.pendingCode << (8 - p)) + (code >> (k + p))));
  p += k;
  if (p >= 8) {
    p -= 8;
    PutByte(lzw.sink, static_cast<uint8_t>(code >> p));
  }
  lzw.pendingBits = p;
  lzw.pendingCode = code;
}

void ResetTable(LzwCompressor& lzw) {
  if (lzw.debugLine) lzw.debugLine("Clear table");
  LzwWorkAreas& a = *lzw.areas;
  a.first.fill(kFreeSlot);
  for (int32_t j = 0; j < 256; ++j) {
    const int32_t slot = (j + lzw.salts[0]) % kLzwSlots;
    a.first[slot] = kNoSlot;
    a.second[slot] = j;
    a.third[slot] = j;
  }
  lzw.accumulator = 0;
  lzw.currentSlot = kNoSlot;
  lzw.nextCode = kLzwFirstFreeCode;
  lzw.widthExcess = 1;
  lzw.limit = 512;
}

void ChangeWidth(LzwCompressor& lzw) {
  if (lzw.limit == kLzwCodeLimit) {
    Emit(lzw, kLzwClearCode);
    ResetTable(lzw);
  } else {
    ++lzw.widthExcess;
  }
  if (lzw.debugLine) lzw.debugLine("Code length " + std::to_string(lzw.widthExcess));
  lzw.limit = 1 << (8 + lzw.widthExcess);
  if (lzw.limit > kLzwCodeLimit) lzw.limit = kLzwCodeLimit;
}

// A string that is not in the table yet ends: it gets the slot found free,
// the pending string's code goes out, and c starts the next string.
__attribute__((noinline)) void AddString(LzwCompressor& lzw, int32_t slot, uint8_t c) {
  LzwWorkAreas& a = *lzw.areas;
  a.first[slot] = lzw.currentSlot;
  a.second[slot] = lzw.nextCode;
  a.third[slot] = c;
  Emit(lzw, a.second[lzw.currentSlot]);
  if (++lzw.nextCode >= lzw.limit) ChangeWidth(lzw);
  lzw.accumulator = static_cast<uint16_t>(c + lzw.salts[0]);
  lzw.currentSlot = lzw.accumulator % kLzwSlots;
}

}  // namespace

void LzwStart(LzwCompressor& lzw) {
  uint32_t seed = 223;
  for (uint16_t& salt : lzw.salts) salt = static_cast<uint16_t>(NextRandom(seed) % 65535u);
  lzw.pendingCode = 0;
  lzw.pendingBits = 0;
  ResetTable(lzw);
  Emit(lzw, kLzwClearCode);
}

void LzwPut(LzwCompressor& lzw, uint8_t byte) { LzwPutBytes(lzw, &byte, 1); }

void LzwPutBytes(LzwCompressor& lzw, const uint8_t* data, size_t n) {
  const int32_t* parent = lzw.areas->first.data();
  const int32_t* last = lzw.areas->third.data();
  const uint16_t* salts = lzw.salts;
  // The hot state lives in locals between the strings that end.
  uint32_t accumulator = lzw.accumulator;
  int32_t current = lzw.currentSlot;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = data[i];
    accumulator = (accumulator + c + salts[accumulator & 0xFF]) & 0xFFFF;
    int32_t slot = static_cast<int32_t>(accumulator % kLzwSlots);
    for (;;) {
      const int32_t p = parent[slot];
      if (p == current && last[slot] == c) {
        current = slot;
        break;
      }
      if (p == kFreeSlot) {
        lzw.currentSlot = current;
        AddString(lzw, slot, c);
        accumulator = lzw.accumulator;
        current = lzw.currentSlot;
        break;
      }
      slot += kProbeStep;
      if (slot >= kLzwSlots) slot -= kLzwSlots;
    }
  }
  lzw.accumulator = static_cast<uint16_t>(accumulator);
  lzw.currentSlot = current;
}

void LzwFinish(LzwCompressor& lzw) {
  if (lzw.currentSlot != kNoSlot) {
    Emit(lzw, lzw.areas->second[lzw.currentSlot]);
    if (++lzw.nextCode >= lzw.limit) ChangeWidth(lzw);
  }
  Emit(lzw, kLzwEndCode);
  if (lzw.pendingBits > 0) PutByte(lzw.sink, static_cast<uint8_t>(lzw.pendingCode << (8 - lzw.pendingBits)));
  if (*lzw.sink.count > 0) lzw.sink.write();
  *lzw.sink.count = 0;
}

}  // namespace qv
