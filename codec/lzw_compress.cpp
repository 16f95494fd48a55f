#include "codec/lzw_compress.h"

namespace qv {

namespace {

constexpr int32_t kNoSlot = kLzwSlots;  // no pending string; parent of a single byte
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
  LzwCompressAreas& a = *lzw.areas;
  a.parentSlot.fill(kFreeSlot);
  for (int32_t j = 0; j < 256; ++j) {
    const int32_t slot = (j + lzw.salts[0]) % kLzwSlots;
    a.parentSlot[slot] = kNoSlot;
    a.code[slot] = j;
    a.lastByte[slot] = j;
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
  int32_t* const parent = lzw.areas->parentSlot.data();
  int32_t* const code = lzw.areas->code.data();
  int32_t* const last = lzw.areas->lastByte.data();
  const uint16_t* const salts = lzw.salts;
  CodecBlockSink& sink = lzw.sink;
  uint8_t* const block = sink.data;
  // The state lives in locals, which nothing else can see, and goes back
  // to the record around every call that may use it.
  uint32_t accumulator = lzw.accumulator;
  int32_t current = lzw.currentSlot;
  int32_t nextCode = lzw.nextCode;
  int32_t limit = lzw.limit;
  int32_t k = lzw.widthExcess;
  int32_t q = lzw.pendingCode;
  int32_t p = lzw.pendingBits;
  uint32_t count = *sink.count;
  auto save = [&] {
    lzw.accumulator = static_cast<uint16_t>(accumulator);
    lzw.currentSlot = current;
    lzw.nextCode = nextCode;
    lzw.limit = limit;
    lzw.widthExcess = k;
    lzw.pendingCode = q;
    lzw.pendingBits = p;
    *sink.count = count;
  };
  auto load = [&] {
    accumulator = lzw.accumulator;
    current = lzw.currentSlot;
    nextCode = lzw.nextCode;
    limit = lzw.limit;
    k = lzw.widthExcess;
    q = lzw.pendingCode;
    p = lzw.pendingBits;
    count = *sink.count;
  };
  auto put = [&](uint8_t byte) {
    block[count++] = byte;
    if (count >= sink.size) {
      *sink.count = count;
      sink.write();
      count = 0;
      *sink.count = 0;
    }
  };
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = data[i];
    accumulator = (accumulator + c + salts[accumulator & 0xFF]) & 0xFFFF;
    int32_t slot = static_cast<int32_t>(accumulator % kLzwSlots);
    for (;;) {
      const int32_t holder = parent[slot];
      if (holder == current && last[slot] == c) {
        current = slot;
        break;
      }
      if (holder == kFreeSlot) {
        // The string ends: it gets this slot, the pending string's code
        // goes out, and c starts the next string.
        parent[slot] = current;
        code[slot] = nextCode;
        last[slot] = c;
        const int32_t v = code[current];
        put(static_cast<uint8_t>((q << (8 - p)) + (v >> (k + p))));
        p += k;
        if (p >= 8) {
          p -= 8;
          put(static_cast<uint8_t>(v >> p));
        }
        q = v;
        if (++nextCode >= limit) {
          save();
          ChangeWidth(lzw);
          load();
        }
        accumulator = static_cast<uint16_t>(c + salts[0]);
        current = static_cast<int32_t>(accumulator % kLzwSlots);
        break;
      }
      slot += kProbeStep;
      if (slot >= kLzwSlots) slot -= kLzwSlots;
    }
  }
  save();
}

void LzwFinish(LzwCompressor& lzw) {
  if (lzw.currentSlot != kNoSlot) {
    Emit(lzw, lzw.areas->code[lzw.currentSlot]);
    if (++lzw.nextCode >= lzw.limit) ChangeWidth(lzw);
  }
  Emit(lzw, kLzwEndCode);
  if (lzw.pendingBits > 0) PutByte(lzw.sink, static_cast<uint8_t>(lzw.pendingCode << (8 - lzw.pendingBits)));
  if (*lzw.sink.count > 0) lzw.sink.write();
  *lzw.sink.count = 0;
}

}  // namespace qv
