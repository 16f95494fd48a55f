// A push/pull interface over a deflate and an inflate library. Compressed
// bytes pass through one 32768-byte buffer per handle: deflate hands each
// filled buffer to the callback, inflate asks the callback to refill it.
// Results are zlib's codes (0 ok, 1 stream end, negative errors) or
// kZCallbackFailed, whichever library does the work.
//
// A handle is owned by a ZHandlePtr: freeing it ends its stream, so a
// failure that leaves a stream open needs no guard. An inflate handle that
// is closed is kept (one, in zHandleState) and reset by the next
// InflateOpen, as the inflater's state and window cost more to make than to
// clear.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

inline constexpr uint32_t kZBufferSize = 32768;
inline constexpr int32_t kZCallbackFailed = -9;  // the callback's code is in callbackResult
inline constexpr int32_t kZRawDeflate = 0x8000;  // DeflateOpen flag: no header, no trailer
inline constexpr int32_t kZRawInflate = 0x200;   // InflateOpen flag

struct ZHandle;

// Deflate: take count bytes from buffer. Inflate: put at most count bytes
// into buffer and set count to the number put. 0 for success, anything else
// is the caller's own error code.
using ZCallback = std::function<int32_t(ZHandle& handle)>;

// The library state under a handle; the deflate and the inflate sources
// each define their own.
struct ZEngine {
  virtual ~ZEngine() = default;
};

struct ZHandle {
  uint8_t buffer[kZBufferSize];
  int32_t count = 0;
  ZCallback callback;
  int32_t callbackResult = 0;
  const char* message = nullptr;  // the library's word on the last failure
  std::unique_ptr<ZEngine> engine;
  ZHandle() = default;
  ZHandle(const ZHandle&) = delete;
  ZHandle& operator=(const ZHandle&) = delete;
};

using ZHandlePtr = std::unique_ptr<ZHandle>;

// Files up to this size are deflated in one call, larger ones as a stream
// in pieces of the piece size, on up to kMaxDeflateWorkers threads (the
// machine's processors, or QVZIP_DEFLATE_WORKERS): each piece in flight
// holds its data and its deflated bytes.
inline constexpr uint32_t kDeflateWholeLimit = 8 << 20;
inline constexpr uint32_t kDeflatePieceSize = 2 << 20;
inline constexpr uint32_t kMaxDeflateWorkers = 3;

// The closed inflate handle kept for the next InflateOpen, and the
// whole-file deflater's buffers, kept as they cost page faults to make.
// Tests set the sizes, the workers (0: as many as the machine has) and a
// piece whose deflating fails.
struct ZHandleState {
  ZHandlePtr spareInflate;
  std::unique_ptr<ZEngine> spareWholeDeflate;
  uint32_t deflateWholeLimit = kDeflateWholeLimit;
  uint32_t deflatePieceSize = kDeflatePieceSize;
  uint32_t deflateWorkers = 0;
  uint64_t deflateFaultyPiece = UINT64_MAX;
};
extern ZHandleState zHandleState;
void ResetZHandleState();

// The stream's last error message; empty when there is none.
inline std::string ZMessage(const ZHandle& handle) { return handle.message ? handle.message : std::string(); }

// level -1 is the default; flags: kZRawDeflate plus the zlib strategy.
// On failure no handle is left open.
int32_t DeflateOpen(ZHandlePtr& handle, ZCallback callback, int32_t level, int32_t flags);
// The callback sees only full buffers during writes: none while the data
// is within zHandleState.deflateWholeLimit, which is deflated at close. It
// is called only from the caller's thread.
int32_t DeflateWrite(ZHandle* handle, const void* data, uint32_t n);
// Finishes the stream, hands over the rest and frees the handle.
int32_t DeflateClose(ZHandlePtr& handle);

// flags: kZRawInflate for raw deflate data, 0 for a zlib-wrapped stream;
// expected: the size of the stream's output when the caller knows it (-1
// when not), which lets a small stream be inflated in one call. A wrong
// one costs time, never output. On failure no handle is left open.
int32_t InflateOpen(ZHandlePtr& handle, ZCallback callback, int32_t flags, int64_t expected = -1);
// Inflates up to n bytes into destination (n 0: finish), got = bytes made.
// Read until got is 0 or the result is not 0; 1 is the proper end.
int32_t InflateRead(ZHandle* handle, void* destination, uint32_t n, uint32_t& got);
// The compressed bytes the stream has taken, not those only read ahead:
// where the data after the stream begins.
uint64_t InflateTotalIn(const ZHandle& handle);
// Takes the handle; its state is kept for the next InflateOpen.
int32_t InflateClose(ZHandlePtr& handle);

// crc carried on over size bytes of data: zlib's crc32, done by the
// inflater's library (0 to begin).
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

}  // namespace qv
