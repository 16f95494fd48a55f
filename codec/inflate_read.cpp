#include <utility>

#include "codec/inflate_engine.h"

namespace qv {

namespace {

InflateEngine* Inflater(ZHandle* handle) {
  return handle != nullptr ? dynamic_cast<InflateEngine*>(handle->engine.get()) : nullptr;
}

}  // namespace

int32_t InflateOpen(ZHandlePtr& handle, ZCallback callback, int32_t flags, int64_t expected) {
  handle = std::move(zHandleState.spareInflate);
  if (!handle) {
    handle.reset(new ZHandle);  // not zeroed: the buffer is written before it is read
    handle->engine = NewInflateEngine();
  }
  InflateEngine* engine = Inflater(handle.get());
  const int32_t result = engine != nullptr ? StartInflate(*engine, (flags & kZRawInflate) != 0) : Z_MEM_ERROR;
  if (result != Z_OK) {
    handle.reset();
    return result;
  }
  ZHandle& h = *handle;
  h.count = 0;
  h.callbackResult = 0;
  h.callback = std::move(callback);
  h.message = nullptr;
  engine->nextIn = h.buffer;
  engine->availIn = 0;
  engine->totalIn = 0;
  engine->raw = (flags & kZRawInflate) != 0;
  engine->expected = expected;
  engine->filled = false;
  engine->ended = false;
  return Z_OK;
}

int32_t InflateRead(ZHandle* handle, void* destination, uint32_t n, uint32_t& got) {
  got = 0;
  InflateEngine* engine = Inflater(handle);
  if (engine == nullptr) return Z_STREAM_ERROR;
  if (engine->ended) return Z_STREAM_END;
  ZHandle& h = *handle;
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint32_t room = n;
  int32_t r = Z_OK;
  if (n == 0) {
    r = RunInflate(*engine, out, room, true, h.message);
  } else {
    while (r == Z_OK && room > 0) {
      if (engine->availIn == 0) {
        // An inflater that reads ahead may still hold output: drain it
        // before asking for more, or the callback reads past the stream.
        r = RunInflate(*engine, out, room, false, h.message);
        if (r != Z_BUF_ERROR) continue;
        r = Z_OK;
        h.message = nullptr;
        h.count = static_cast<int32_t>(kZBufferSize);
        h.callbackResult = h.callback(h);
        if (h.callbackResult != 0) r = kZCallbackFailed;
        engine->nextIn = h.buffer;
        if (h.count < 0 || h.count > static_cast<int32_t>(kZBufferSize)) {
          // A count the buffer cannot hold would make the inflater read past it.
          engine->availIn = 0;
          if (r == Z_OK) r = Z_STREAM_ERROR;
        } else {
          engine->availIn = static_cast<uint32_t>(h.count);
          const bool first = !engine->filled;
          engine->filled = true;
          if (r == Z_OK && first && InflateWhole(*engine, out, room)) {
            r = Z_STREAM_END;
            break;
          }
        }
      }
      if (r == Z_OK) r = RunInflate(*engine, out, room, false, h.message);
    }
  }
  got = n - room;
  return r;
}

uint64_t InflateTotalIn(const ZHandle& handle) {
  const auto* engine = dynamic_cast<const InflateEngine*>(handle.engine.get());
  return engine != nullptr ? engine->totalIn : 0;
}

int32_t InflateClose(ZHandlePtr& handle) {
  if (Inflater(handle.get()) == nullptr) return Z_STREAM_ERROR;
  // The callback may hold references to what its owner is about to free.
  handle->callback = nullptr;
  zHandleState.spareInflate = std::move(handle);
  return Z_OK;
}

}  // namespace qv
