#include "codec/lzw_compress.h"

#include "codec/big_endian.h"
#include "codec/force_inline.h"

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

// The compressor's working state while it runs: held in a local record,
// which nothing else can see, so that it stays in registers, and handed back
// to the LzwCompressor around every call that may use it. Codes gather in
// bits, the low bitCount of them not yet written; after each code fewer than
// 8 are left, the low bits of the last code.
struct Coder {
  uint32_t current;  // the pending string's code, or kNoString
  int32_t nextCode;
  int32_t limit;
  int32_t width;
  uint64_t bits;
  int32_t bitCount;
  uint32_t count;  // bytes in the block buffer
  uint8_t* block;  // the sink's, in locals too: table stores may not move them
  uint32_t size;
};

QV_FORCE_INLINE Coder LoadCoder(const LzwCompressor& lzw) {
  return {static_cast<uint32_t>(lzw.currentCode),
          lzw.nextCode,
          lzw.limit,
          8 + lzw.widthExcess,
          static_cast<uint32_t>(lzw.pendingCode),
          lzw.pendingBits,
          *lzw.sink.count,
          lzw.sink.data,
          lzw.sink.size};
}

QV_FORCE_INLINE void SaveCoder(LzwCompressor& lzw, const Coder& s) {
  lzw.currentCode = static_cast<int32_t>(s.current);
  lzw.nextCode = s.nextCode;
  lzw.limit = s.limit;
  lzw.widthExcess = s.width - 8;
  lzw.pendingCode = static_cast<int32_t>(s.bits & 0xFF);
  lzw.pendingBits = s.bitCount;
  *lzw.sink.count = s.count;
}

// One byte into the block buffer, which is written when full.
QV_FORCE_INLINE void PutByte(Coder& s, const CodecBlockSink& sink, uint8_t byte) {
  s.block[s.count++] = byte;
  if (s.count >= s.size) {
    *sink.count = s.count;
    sink.write();
    s.count = 0;
    *sink.count = 0;
  }
}

// The bit writer: a code of the current width, most significant bit first.
// With room for eight bytes the whole ones go out in one store, and the rest
// of it lies beyond the count, where the next bytes go; near the end of the
// block they go one at a time.
QV_FORCE_INLINE void PutCode(Coder& s, const CodecBlockSink& sink, uint32_t code) {
  s.bits = s.bits << s.width | code;
  s.bitCount += s.width;
  if (s.size - s.count >= 8) {
    StoreBigEndian64(s.block + s.count, s.bits << (64 - s.bitCount));
    s.count += static_cast<uint32_t>(s.bitCount) >> 3;
    s.bitCount &= 7;
    return;
  }
  while (s.bitCount >= 8) {
    s.bitCount -= 8;
    PutByte(s, sink, static_cast<uint8_t>(s.bits >> s.bitCount));
  }
}

// The same for a caller that holds the state in the record.
void Emit(LzwCompressor& lzw, int32_t code) {
  Coder s = LoadCoder(lzw);
  PutCode(s, lzw.sink, static_cast<uint32_t>(code));
  SaveCoder(lzw, s);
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

// Whether the table holds the string whose key is key, searching on from
// slot, its first slot, which holds held and is not it. slot ends at the
// string's slot, or at the free one where it goes.
QV_FORCE_INLINE bool ProbeString(const uint32_t* slots, uint32_t key, uint32_t held, uint32_t& slot) {
  while (held != 0) {
    slot = (slot + 1) & kSlotMask;
    held = slots[slot];
    if ((held & ~kCodeBits) == key) return true;
  }
  return false;
}

// The string (current, byte), whose key is key, is new: it gets the free
// slot, the pending string's code goes out, and byte starts the next one.
QV_FORCE_INLINE void EndString(Coder& s, LzwCompressAreas& areas, uint32_t* slots, uint16_t* slotOf,
                               const CodecBlockSink& sink, uint32_t slot, uint32_t key, uint32_t byte) {
  slots[slot] = key | static_cast<uint32_t>(s.nextCode);
  slotOf[s.nextCode] = static_cast<uint16_t>(slot);
  // Counted at once: a block write that throws leaves the table as it is,
  // and the next file's start must still free every slot.
  areas.codesEntered = s.nextCode + 1;
  PutCode(s, sink, s.current);
  s.current = byte;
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
  const uint8_t* const end = data + n;
  if (lzw.currentCode == kNoString) lzw.currentCode = *data++;
  LzwCompressAreas& areas = *lzw.areas;
  uint32_t* const slots = areas.slots.data();
  uint16_t* const slotOf = areas.slotOf.data();
  const CodecBlockSink& sink = lzw.sink;
  Coder s = LoadCoder(lzw);
  for (; data != end; ++data) {
    const uint32_t c = *data;
    // Most strings are found in their first slot.
    const uint32_t key = SlotKey(s.current, c);
    uint32_t slot = FirstSlot(s.current, c);
    const uint32_t held = slots[slot];
    if ((held & ~kCodeBits) == key) {
      s.current = held & kCodeBits;
      continue;
    }
    if (ProbeString(slots, key, held, slot)) {
      s.current = slots[slot] & kCodeBits;
      continue;
    }
    EndString(s, areas, slots, slotOf, sink, slot, key, c);
    if (++s.nextCode >= s.limit) {
      SaveCoder(lzw, s);
      ChangeWidth(lzw);
      s = LoadCoder(lzw);
      s.current = c;
    }
  }
  SaveCoder(lzw, s);
}

void LzwFinish(LzwCompressor& lzw) {
  if (lzw.currentCode != kNoString) {
    Emit(lzw, lzw.currentCode);
    if (++lzw.nextCode >= lzw.limit) ChangeWidth(lzw);
  }
  Emit(lzw, kLzwEndCode);
  if (lzw.pendingBits > 0) {
    Coder s = LoadCoder(lzw);
    PutByte(s, lzw.sink, static_cast<uint8_t>(lzw.pendingCode << (8 - lzw.pendingBits)));
    SaveCoder(lzw, s);
  }
  if (*lzw.sink.count > 0) lzw.sink.write();
  *lzw.sink.count = 0;
}

}  // namespace qv
