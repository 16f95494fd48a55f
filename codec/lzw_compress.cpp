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

void Emit(LzwCompressor& lzw, int32_t code) {
  const int32_t k = lzw.widthExcess;
  int32_t p = lzw.pendingBits;
  lzw.putByte(static_cast<uint8_t>((lzw.pendingCode << (8 - p)) + (code >> (k + p))));
  p += k;
  if (p >= 8) {
    p -= 8;
    lzw.putByte(static_cast<uint8_t>(code >> p));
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

inline void Put(LzwCompressor& lzw, int32_t* parent, int32_t* code, int32_t* last, uint8_t c) {
  lzw.accumulator = static_cast<uint16_t>(lzw.accumulator + c + lzw.salts[lzw.accumulator & 0xFF]);
  int32_t slot = lzw.accumulator % kLzwSlots;
  for (;;) {
    if (parent[slot] == kFreeSlot) {
      parent[slot] = lzw.currentSlot;
      code[slot] = lzw.nextCode;
      last[slot] = c;
      Emit(lzw, code[lzw.currentSlot]);
      if (++lzw.nextCode >= lzw.limit) ChangeWidth(lzw);
      lzw.accumulator = static_cast<uint16_t>(c + lzw.salts[0]);
      lzw.currentSlot = lzw.accumulator % kLzwSlots;
      return;
    }
    if (last[slot] == c && parent[slot] == lzw.currentSlot) {
      lzw.currentSlot = slot;
      return;
    }
    slot += kProbeStep;
    if (slot >= kLzwSlots) slot -= kLzwSlots;
  }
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

void LzwPut(LzwCompressor& lzw, uint8_t byte) {
  LzwWorkAreas& a = *lzw.areas;
  Put(lzw, a.first.data(), a.second.data(), a.third.data(), byte);
}

void LzwPutBytes(LzwCompressor& lzw, const uint8_t* data, size_t n) {
  LzwWorkAreas& a = *lzw.areas;
  int32_t* parent = a.first.data();
  int32_t* code = a.second.data();
  int32_t* last = a.third.data();
  for (size_t i = 0; i < n; ++i) Put(lzw, parent, code, last, data[i]);
}

void LzwFinish(LzwCompressor& lzw) {
  if (lzw.currentSlot != kNoSlot) {
    Emit(lzw, lzw.areas->second[lzw.currentSlot]);
    if (++lzw.nextCode >= lzw.limit) ChangeWidth(lzw);
  }
  Emit(lzw, kLzwEndCode);
  if (lzw.pendingBits > 0) lzw.putByte(static_cast<uint8_t>(lzw.pendingCode << (8 - lzw.pendingBits)));
  if (lzw.lastBlock) lzw.lastBlock();
}

}  // namespace qv
