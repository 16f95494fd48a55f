#include "codec/zhandle.h"

#include <utility>

namespace qv {

int32_t InflateOpen(ZHandle*& handle, ZCallback callback, int32_t flags) {
  handle = new ZHandle;  // fields zeroed; the buffer is written before it is read
  handle->stream.msg = nullptr;
  handle->callback = std::move(callback);
  handle->stream.next_in = handle->buffer;
  handle->stream.avail_in = 0;
  const int windowBits = (flags & kZRawInflate) ? -MAX_WBITS : MAX_WBITS;
  const int32_t result = inflateInit2(&handle->stream, windowBits);
  if (result != Z_OK) {
    delete handle;
    handle = nullptr;
  }
  return result;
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

int32_t InflateClose(ZHandle*& handle) {
  if (handle == nullptr) return Z_STREAM_ERROR;
  const int32_t result = inflateEnd(&handle->stream);
  delete handle;
  handle = nullptr;
  return result;
}

}  // namespace qv
