// A push/pull interface over zlib. Compressed bytes pass through one
// 32768-byte buffer per handle: deflate hands each filled buffer to the
// callback, inflate asks the callback to refill it. Results are zlib's
// codes (0 ok, 1 stream end, negative errors) or kZCallbackFailed.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

inline constexpr uint32_t kZBufferSize = 32768;
inline constexpr int32_t kZCallbackFailed = -9;   // the callback's code is in callbackResult
inline constexpr int32_t kZRawDeflate = 0x8000;   // DeflateOpen flag: no header, no trailer
inline constexpr int32_t kZRawInflate = 0x200;    // InflateOpen flag

struct ZHandle;

// Deflate: take count bytes from buffer. Inflate: put at most count bytes
// into buffer and set count to the number put. 0 for success, anything else
// is the caller's own error code.
using ZCallback = std::function<int32_t(ZHandle& handle)>;

struct ZHandle {
  uint8_t buffer[kZBufferSize];
  int32_t count = 0;
  ZCallback callback;
  int32_t callbackResult = 0;
  z_stream stream{};
};

// The stream's last error message; empty when there is none.
inline std::string ZMessage(const ZHandle& handle) {
  return handle.stream.msg ? std::string(handle.stream.msg) : std::string();
}

// level -1 is zlib's default; flags: kZRawDeflate plus the zlib strategy.
// On failure no handle is left open.
int32_t DeflateOpen(ZHandle*& handle, ZCallback callback, int32_t level, int32_t flags);
// The callback sees only full buffers during writes.
int32_t DeflateWrite(ZHandle* handle, const void* data, uint32_t n);
// Finishes the stream, hands over the last partial buffer, frees the handle
// and clears the reference.
int32_t DeflateClose(ZHandle*& handle);

// flags: kZRawInflate for raw deflate data, 0 for a zlib-wrapped stream.
int32_t InflateOpen(ZHandle*& handle, ZCallback callback, int32_t flags);
// Inflates up to n bytes into destination (n 0: finish), got = bytes made.
// Read until got is 0 or the result is not 0; 1 is the proper end.
int32_t InflateRead(ZHandle* handle, void* destination, uint32_t n, uint32_t& got);
int32_t InflateClose(ZHandle*& handle);

}  // namespace qv
