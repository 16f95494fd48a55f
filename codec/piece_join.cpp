#include "codec/piece_join.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

uint32_t BitAt(const uint8_t* stream, uint64_t bit) { return stream[bit / 8] >> (bit % 8) & 1; }

bool IsStoredBlock(const uint8_t* stream, size_t size, uint64_t header) {
  return header + 3 <= uint64_t{size} * 8 && BitAt(stream, header + 1) == 0 && BitAt(stream, header + 2) == 0;
}

// Inflates to the end of the current block, comparing what comes out with
// data from checked on. zlib stops there only once all it made is out.
bool InflateBlock(z_stream& z, const uint8_t* data, size_t n, size_t& checked) {
  uint8_t scratch[16384];
  do {
    z.next_out = scratch;
    z.avail_out = sizeof scratch;
    if (inflate(&z, Z_BLOCK) != Z_OK) return false;
    const size_t made = sizeof scratch - z.avail_out;
    if (made > n - checked || std::memcmp(scratch, data + checked, made) != 0) return false;
    checked += made;
  } while ((z.data_type & 128) == 0);
  return true;
}

// Hands the filled buffer to the callback.
int32_t HandOverFull(ZHandle& h) {
  h.callbackResult = h.callback(h);
  h.count = 0;
  return h.callbackResult != 0 ? kZCallbackFailed : Z_OK;
}

// Bytes after the join's pending bits.
int32_t JoinShifted(ZHandle& h, BitJoin& join, const uint8_t* bytes, size_t n) {
  if (join.count == 0) return JoinBytes(h, bytes, n);
  const uint32_t shift = join.count;
  uint32_t carry = join.bits;
  uint8_t shifted[4096];
  int32_t r = Z_OK;
  while (r == Z_OK && n > 0) {
    const size_t take = std::min(n, sizeof shifted);
    for (size_t i = 0; i < take; ++i) {
      shifted[i] = static_cast<uint8_t>(carry | uint32_t{bytes[i]} << shift);
      carry = bytes[i] >> (8 - shift);
    }
    r = JoinBytes(h, shifted, take);
    bytes += take;
    n -= take;
  }
  join.bits = carry;
  return r;
}

// Bits [from, to) of stream; from is at a byte.
int32_t JoinSpan(ZHandle& h, BitJoin& join, const uint8_t* stream, uint64_t from, uint64_t to) {
  int32_t r = JoinShifted(h, join, stream + from / 8, to / 8 - from / 8);
  const uint32_t tail = to % 8;
  if (r != Z_OK || tail == 0) return r;
  join.bits |= (stream[to / 8] & ((1u << tail) - 1)) << join.count;
  join.count += tail;
  if (join.count < 8) return Z_OK;
  const uint8_t byte = static_cast<uint8_t>(join.bits);
  join.bits >>= 8;
  join.count -= 8;
  return JoinBytes(h, &byte, 1);
}

}  // namespace

bool FindPieceBlocks(z_stream& inflater, const uint8_t* stream, size_t size, const uint8_t* data, size_t n,
                     PieceBlocks& found) {
  if (inflateReset(&inflater) != Z_OK) return false;
  inflater.next_in = const_cast<uint8_t*>(stream);
  inflater.avail_in = static_cast<uInt>(size);
  found = PieceBlocks{};
  uint64_t header = 0;
  size_t checked = 0;
  for (;;) {
    if (found.stored == kNoStoredBlock && IsStoredBlock(stream, size, header)) found.stored = header;
    if (!InflateBlock(inflater, data, n, checked)) return false;
    // The bits of the last byte taken that zlib has not used.
    const uint64_t end = uint64_t{inflater.total_in} * 8 - static_cast<uint32_t>(inflater.data_type & 7);
    if ((inflater.data_type & 64) != 0) {
      found.lastHeader = header;
      found.end = end;
      return checked == n && (end + 7) / 8 == size;
    }
    header = end;
  }
}

int32_t JoinPiece(ZHandle& h, BitJoin& join, uint8_t* stream, const PieceBlocks& blocks, bool last) {
  if (!last) stream[blocks.lastHeader / 8] &= static_cast<uint8_t>(~(1u << blocks.lastHeader % 8));
  if (blocks.stored == kNoStoredBlock) return JoinSpan(h, join, stream, 0, blocks.end);
  // Up to the stored block's header, then its length from the next byte
  // of the joined stream; from there on both are at a byte.
  const uint64_t header = blocks.stored + 3;
  int32_t r = JoinSpan(h, join, stream, 0, header);
  if (r == Z_OK) r = JoinAlign(h, join);
  return r != Z_OK ? r : JoinSpan(h, join, stream, (header + 7) / 8 * 8, blocks.end);
}

int32_t JoinBytes(ZHandle& h, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const size_t take = std::min<size_t>(n, kZBufferSize - static_cast<uint32_t>(h.count));
    std::memcpy(h.buffer + h.count, bytes, take);
    h.count += static_cast<int32_t>(take);
    bytes += take;
    n -= take;
    if (h.count == static_cast<int32_t>(kZBufferSize) && HandOverFull(h) != Z_OK) return kZCallbackFailed;
  }
  return Z_OK;
}

int32_t JoinAlign(ZHandle& h, BitJoin& join) {
  if (join.count == 0) return Z_OK;
  const uint8_t byte = static_cast<uint8_t>(join.bits);
  join = BitJoin{};
  return JoinBytes(h, &byte, 1);
}

}  // namespace qv
