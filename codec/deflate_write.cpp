#include <algorithm>
#include <cstring>
#include <utility>

#include "codec/deflate_pieces.h"
#include "codec/deflate_whole.h"
#include "codec/zhandle.h"

namespace qv {

namespace {

struct Deflater : ZEngine {
  z_stream stream{};
  bool streaming = false;
  int level = 0;
  int windowBits = 0;
  int strategy = 0;
  std::unique_ptr<WholeDeflater> whole;   // while the data fits it
  std::unique_ptr<PieceDeflater> pieces;  // beyond it
  ~Deflater() override {
    if (streaming) deflateEnd(&stream);
  }
};

Deflater* DeflaterOf(ZHandle* handle) {
  return handle != nullptr ? dynamic_cast<Deflater*>(handle->engine.get()) : nullptr;
}

// Hands the filled part of the buffer to the callback.
int32_t OutputStep(ZHandle& h, z_stream& stream) {
  h.message = nullptr;
  h.count = static_cast<int32_t>(kZBufferSize - stream.avail_out);
  if (h.count == 0) return Z_OK;
  stream.next_out = h.buffer;
  stream.avail_out = kZBufferSize;
  h.callbackResult = h.callback(h);
  return h.callbackResult != 0 ? kZCallbackFailed : Z_OK;
}

int32_t StartStream(ZHandle& h, Deflater& d) {
  const int32_t result = deflateInit2(&d.stream, d.level, Z_DEFLATED, d.windowBits, 8, d.strategy);
  // On failure zlib has released what it took.
  if (result != Z_OK) return result;
  d.streaming = true;
  d.stream.next_out = h.buffer;
  d.stream.avail_out = kZBufferSize;
  return Z_OK;
}

int32_t StreamWrite(ZHandle& h, z_stream& stream, const void* data, uint32_t n) {
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream.avail_in = n;
  int32_t r;
  do {
    r = deflate(&stream, Z_NO_FLUSH);
    if (stream.msg != nullptr) h.message = stream.msg;
    if (r == Z_OK && stream.avail_out == 0) r = OutputStep(h, stream);
  } while (r == Z_OK && stream.avail_in > 0);
  return r;
}

// The data outgrew the whole-file buffer: what it holds goes on in pieces,
// which read it in place and free it, so that the pieces alone bound the
// memory; or into zlib's stream where no worker thread starts.
int32_t SwitchToStream(ZHandle& h, Deflater& d) {
  WholeDeflater& whole = *d.whole;
  d.pieces = StartPieces(d.windowBits < 0);
  if (d.pieces) {
    const int32_t r = PiecesLend(h, *d.pieces, std::move(whole.input), whole.size);
    d.whole.reset();
    return r;
  }
  int32_t r = StartStream(h, d);
  if (r == Z_OK && whole.size > 0) r = StreamWrite(h, d.stream, whole.input.get(), whole.size);
  KeepWholeDeflater(std::move(d.whole));
  return r;
}

int32_t StreamClose(ZHandle& h, Deflater& d) {
  z_stream& s = d.stream;
  s.next_in = nullptr;
  s.avail_in = 0;
  int32_t a;
  do {
    a = deflate(&s, Z_FINISH);
    if (a == Z_OK) a = OutputStep(h, s);
  } while (a == Z_OK);
  if (a == Z_STREAM_END) a = OutputStep(h, s);
  const int32_t b = deflateReset(&s);
  const int32_t finish = a != Z_OK ? a : b;
  const int32_t e = deflateEnd(&s);
  d.streaming = false;
  return finish != Z_OK ? finish : e;
}

// Deflates the gathered file and hands it over in full buffers, the rest last.
int32_t WholeClose(ZHandle& h, Deflater& d) {
  WholeDeflater& whole = *d.whole;
  size_t made = 0;
  const uint8_t* stream = DeflateWhole(whole, d.windowBits < 0, made);
  int32_t r = stream == nullptr ? Z_STREAM_ERROR : Z_OK;
  for (size_t at = 0; r == Z_OK && at < made; at += kZBufferSize) {
    h.count = static_cast<int32_t>(std::min<size_t>(kZBufferSize, made - at));
    std::memcpy(h.buffer, stream + at, static_cast<size_t>(h.count));
    h.callbackResult = h.callback(h);
    if (h.callbackResult != 0) r = kZCallbackFailed;
  }
  KeepWholeDeflater(std::move(d.whole));
  return r;
}

}  // namespace

int32_t DeflateOpen(ZHandlePtr& handle, ZCallback callback, int32_t level, int32_t flags) {
  handle.reset(new ZHandle);  // not zeroed: the buffer is written before it is read
  ZHandle& h = *handle;
  h.callback = std::move(callback);
  auto d = std::make_unique<Deflater>();
  d->level = level;
  d->windowBits = (flags & kZRawDeflate) ? -MAX_WBITS : MAX_WBITS;
  d->strategy = flags & ~kZRawDeflate;
  // Only the default settings have a whole-file equal; any other goes to zlib.
  if (level == Z_DEFAULT_COMPRESSION && d->strategy == Z_DEFAULT_STRATEGY) d->whole = TakeWholeDeflater();
  const int32_t result = d->whole ? Z_OK : StartStream(h, *d);
  if (result != Z_OK) {
    handle.reset();
    return result;
  }
  h.engine = std::move(d);
  return Z_OK;
}

int32_t DeflateWrite(ZHandle* handle, const void* data, uint32_t n) {
  Deflater* d = DeflaterOf(handle);
  if (d == nullptr) return Z_STREAM_ERROR;
  // zlib would call an empty write with nothing pending a buffer error.
  if (n == 0) return Z_OK;
  if (d->whole) {
    WholeDeflater& whole = *d->whole;
    if (n <= whole.limit - whole.size) {
      std::memcpy(whole.input.get() + whole.size, data, n);
      whole.size += n;
      return Z_OK;
    }
    const int32_t r = SwitchToStream(*handle, *d);
    if (r != Z_OK) return r;
  }
  if (d->pieces) return PiecesWrite(*handle, *d->pieces, static_cast<const uint8_t*>(data), n);
  if (!d->streaming) return Z_STREAM_ERROR;
  return StreamWrite(*handle, d->stream, data, n);
}

int32_t DeflateClose(ZHandlePtr& handle) {
  Deflater* d = DeflaterOf(handle.get());
  if (d == nullptr) return Z_STREAM_ERROR;
  int32_t result = Z_STREAM_ERROR;  // a stream that failed to start
  if (d->whole) {
    result = WholeClose(*handle, *d);
  } else if (d->pieces) {
    result = PiecesClose(*handle, *d->pieces);
  } else if (d->streaming) {
    result = StreamClose(*handle, *d);
  }
  handle.reset();
  return result;
}

}  // namespace qv
