#include "codec/zhandle.h"

#include <utility>

namespace qv {

ZHandleState zHandleState;

void ResetZHandleState() { zHandleState = ZHandleState{}; }

int32_t InflateOpen(ZHandlePtr& handle, ZCallback callback, int32_t flags) {
  const int windowBits = (flags & kZRawInflate) ? -MAX_WBITS : MAX_WBITS;
  handle = std::move(zHandleState.spareInflate);
  int32_t result = Z_OK;
  if (handle) {
    result =
        handle->windowBits == windowBits ? inflateReset(&handle->stream) : inflateReset2(&handle->stream, windowBits);
  } else {
    handle.reset(new ZHandle);  // not zeroed: the buffer is written before it is read
    result = inflateInit2(&handle->stream, windowBits);
    if (result == Z_OK) handle->end = inflateEnd;
  }
  if (result != Z_OK) {
    handle.reset();
    return result;
  }
  ZHandle& h = *handle;
  h.windowBits = windowBits;
  h.count = 0;
  h.callbackResult = 0;
  h.callback = std::move(callback);
  h.stream.msg = nullptr;
  h.stream.next_in = h.buffer;
  h.stream.avail_in = 0;
  return Z_OK;
}

int32_t InflateRead(ZHandle* handle, void* destination, uint32_t n, uint32_t& got) {
  got = 0;
  if (handle == nullptr) return Z_STREAM_ERROR;
  ZHandle& h = *handle;
  h.stream.next_out = static_cast<Bytef*>(destination);
  h.stream.avail_out = n;
  int32_t r = Z_OK;
  if (n == 0) {
    r = inflate(&h.stream, Z_FINISH);
  } else {
    while (r == Z_OK && h.stream.avail_out > 0) {
      if (h.stream.avail_in == 0) {
        h.stream.msg = nullptr;
        h.count = static_cast<int32_t>(kZBufferSize);
        h.callbackResult = h.callback(h);
        if (h.callbackResult != 0) r = kZCallbackFailed;
        h.stream.next_in = h.buffer;
        if (h.count < 0 || h.count > static_cast<int32_t>(kZBufferSize)) {
          // A count the buffer cannot hold would make zlib read past it.
          h.stream.avail_in = 0;
          if (r == Z_OK) r = Z_STREAM_ERROR;
        } else {
          h.stream.avail_in = static_cast<uInt>(h.count);
        }
      }
      if (r == Z_OK) r = inflate(&h.stream, Z_SYNC_FLUSH);
    }
  }
  got = n - h.stream.avail_out;
  return r;
}

int32_t InflateClose(ZHandlePtr& handle) {
  if (!handle || handle->end != inflateEnd) return Z_STREAM_ERROR;
  // The callback may hold references to what its owner is about to free.
  handle->callback = nullptr;
  zHandleState.spareInflate = std::move(handle);
  return Z_OK;
}

}  // namespace qv
