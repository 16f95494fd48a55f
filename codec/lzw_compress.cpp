#include "codec/lzw_compress.h"

#include "codec/big_endian.h"

namespace qv {

namespace {

constexpr int32_t kNoString = -1;
constexpr uint32_t kSlotMask = kLzwHashSlots - 1;
constexpr uint32_t kCodeBits = 0xFFF;  // the code in a slot

// The slot's top 20 bits for the string (prefix, byte): never 0, so a free
// slot matches no string.
inline uint32_t SlotKey(uint32_t prefix, uint32_t byte) { return ((prefix << 8 | byte) + 1) << 12; }

// Where the search for (prefix, byte) starts: the byte, spread over all the
// bits, and the prefix, mostly recent codes, in the low ones. The byte's
// part is known before the prefix is, so finding a long string costs one
// exclusive or and one load per byte.
inline uint32_t ByteSpread(uint32_t byte) { return (byte * 0x9E3779B1u) >> (32 - 16); }
inline uint32_t FirstSlot(uint32_t prefix, uint32_t byte) { return ByteSpread(byte) ^ prefix; }
static_assert(kLzwHashSlots == 1u << 16 && kLzwCodeLimit <= 1 << 12, "a first slot is within the table");
static_assert(kLzwHashSlots - 1 <= UINT16_MAX, "slotOf holds any slot");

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

// Frees the slots of every code entered since the last reset.
void FreeSlots(LzwCompressAreas& a) {
  for (int32_t c = kLzwFirstFreeCode; c < a.codesEntered; ++c) a.slots[a.slotOf[c]] = 0;
  a.codesEntered = kLzwFirstFreeCode;
}

void ResetTable(LzwCompressor& lzw) {
  if (lzw.debugLine) lzw.debugLine("Clear table");
  FreeSlots(*lzw.areas);
  lzw.currentCode = kNoString;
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
  lzw.pendingCode = 0;
  lzw.pendingBits = 0;
  ResetTable(lzw);
  Emit(lzw, kLzwClearCode);
}

void LzwPut(LzwCompressor& lzw, uint8_t byte) { LzwPutBytes(lzw, &byte, 1); }

void LzwPutBytes(LzwCompressor& lzw, const uint8_t* data, size_t n) {
  if (n == 0) return;
  size_t i = 0;
  if (lzw.currentCode == kNoString) lzw.currentCode = data[i++];
  LzwCompressAreas& areas = *lzw.areas;
  uint32_t* const slots = areas.slots.data();
  uint16_t* const slotOf = areas.slotOf.data();
  CodecBlockSink& sink = lzw.sink;
  uint8_t* const block = sink.data;
  const uint32_t size = sink.size;
  // The state lives in locals, which nothing else can see, and goes back
  // to the record around every call that may use it. Codes gather in bits,
  // the low bitCount of them not yet written; after each code fewer than 8
  // are left, the low bits of the last code.
  uint32_t current = static_cast<uint32_t>(lzw.currentCode);
  int32_t nextCode = lzw.nextCode;
  int32_t limit = lzw.limit;
  int32_t width = 8 + lzw.widthExcess;
  int32_t lastCode = lzw.pendingCode;
  uint64_t bits = static_cast<uint32_t>(lzw.pendingCode);
  int32_t bitCount = lzw.pendingBits;
  uint32_t count = *sink.count;
  auto put = [&](uint8_t byte) {
    block[count++] = byte;
    if (count >= size) {
      *sink.count = count;
      sink.write();
      count = 0;
      *sink.count = 0;
    }
  };
  auto save = [&] {
    while (bitCount >= 8) {
      bitCount -= 8;
      put(static_cast<uint8_t>(bits >> bitCount));
    }
    lzw.currentCode = static_cast<int32_t>(current);
    lzw.nextCode = nextCode;
    lzw.limit = limit;
    lzw.widthExcess = width - 8;
    lzw.pendingCode = lastCode;
    lzw.pendingBits = bitCount;
    *sink.count = count;
  };
  auto load = [&] {
    current = static_cast<uint32_t>(lzw.currentCode);
    nextCode = lzw.nextCode;
    limit = lzw.limit;
    width = 8 + lzw.widthExcess;
    lastCode = lzw.pendingCode;
    bits = static_cast<uint32_t>(lzw.pendingCode);
    bitCount = lzw.pendingBits;
    count = *sink.count;
  };
  for (; i < n; ++i) {
    const uint32_t c = data[i];
    const uint32_t key = SlotKey(current, c);
    uint32_t slot = FirstSlot(current, c);
    uint32_t held = slots[slot];
    if ((held & ~kCodeBits) == key) {
      current = held & kCodeBits;
      continue;
    }
    while (held != 0) {
      slot = (slot + 1) & kSlotMask;
      held = slots[slot];
      if ((held & ~kCodeBits) == key) break;
    }
    if (held != 0) {
      current = held & kCodeBits;
      continue;
    }
    // The string ends: it gets the free slot, the pending string's code
    // goes out, and c starts the next string.
    slots[slot] = key | static_cast<uint32_t>(nextCode);
    slotOf[nextCode] = static_cast<uint16_t>(slot);
    // Counted at once: a block write that throws leaves the table as it is,
    // and the next file's start must still free every slot.
    areas.codesEntered = nextCode + 1;
    bits = bits << width | current;
    bitCount += width;
    lastCode = static_cast<int32_t>(current);
    if (size - count >= 8) {
      // Room for eight bytes: the whole ones go out in one store, and the
      // rest of it lies beyond the count, where the next bytes go.
      StoreBigEndian64(block + count, bits << (64 - bitCount));
      count += static_cast<uint32_t>(bitCount) >> 3;
      bitCount &= 7;
    } else {
      while (bitCount >= 8) {
        bitCount -= 8;
        put(static_cast<uint8_t>(bits >> bitCount));
      }
    }
    current = c;
    if (++nextCode >= limit) {
      save();
      ChangeWidth(lzw);
      load();
      current = c;
    }
  }
  save();
}

void LzwFinish(LzwCompressor& lzw) {
  if (lzw.currentCode != kNoString) {
    Emit(lzw, lzw.currentCode);
    if (++lzw.nextCode >= lzw.limit) ChangeWidth(lzw);
  }
  Emit(lzw, kLzwEndCode);
  if (lzw.pendingBits > 0) PutByte(lzw.sink, static_cast<uint8_t>(lzw.pendingCode << (8 - lzw.pendingBits)));
  if (*lzw.sink.count > 0) lzw.sink.write();
  *lzw.sink.count = 0;
}

}  // namespace qv
