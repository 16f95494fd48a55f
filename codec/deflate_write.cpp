#include "codec/zhandle.h"

#include <utility>

namespace qv {

namespace {

// Hands the filled part of the buffer to the callback.
int32_t OutputStep(ZHandle& h) {
  h.stream.msg = nullptr;
  h.count = static_cast<int32_t>(kZBufferSize - h.stream.avail_out);
  if (h.count == 0) return Z_OK;
  h.stream.next_out = h.buffer;
  h.stream.avail_out = kZBufferSize;
  h.callbackResult = h.callback(h);
  return h.callbackResult != 0 ? kZCallbackFailed : Z_OK;
}

}  // namespace

int32_t DeflateOpen(ZHandlePtr& handle, ZCallback callback, int32_t level, int32_t flags) {
  handle.reset(new ZHandle);  // not zeroed: the buffer is written before it is read
  handle->callback = std::move(callback);
  const int windowBits = (flags & kZRawDeflate) ? -MAX_WBITS : MAX_WBITS;
  const int32_t result = deflateInit2(&handle->stream, level, Z_DEFLATED, windowBits, 8, flags & ~kZRawDeflate);
  if (result != Z_OK) {
    // Nothing to end: zlib has released what it took.
    handle.reset();
    return result;
  }
  handle->end = deflateEnd;
  handle->windowBits = windowBits;
  handle->stream.next_out = handle->buffer;
  handle->stream.avail_out = kZBufferSize;
  return Z_OK;
}

int32_t DeflateWrite(ZHandle* handle, const void* data, uint32_t n) {
  if (handle == nullptr) return Z_STREAM_ERROR;
  // zlib would call an empty write with nothing pending a buffer error.
  if (n == 0) return Z_OK;
  ZHandle& h = *handle;
  h.stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  h.stream.avail_in = n;
  int32_t r;
  do {
    r = deflate(&h.stream, Z_NO_FLUSH);
    if (r == Z_OK && h.stream.avail_out == 0) r = OutputStep(h);
  } while (r == Z_OK && h.stream.avail_in > 0);
  return r;
}

int32_t DeflateClose(ZHandlePtr& handle) {
  if (!handle || handle->end != deflateEnd) return Z_STREAM_ERROR;
  ZHandle& h = *handle;
  h.stream.next_in = nullptr;
  h.stream.avail_in = 0;
  int32_t a;
  do {
    a = deflate(&h.stream, Z_FINISH);
    if (a == Z_OK) a = OutputStep(h);
  } while (a == Z_OK);
  if (a == Z_STREAM_END) a = OutputStep(h);
  const int32_t b = deflateReset(&h.stream);
  const int32_t finish = a != Z_OK ? a : b;
  const int32_t e = deflateEnd(&h.stream);
  h.end = nullptr;
  handle.reset();
  return finish != Z_OK ? finish : e;
}

}  // namespace qv
