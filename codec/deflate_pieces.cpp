/*
 * Compresses a stream piece by piece on worker threads and joins the results in order on the
 * caller's thread. Fill copies data into a ring of pieces, Submit queues each full one, a worker
 * compresses and checks it, and JoinOldest waits for it and appends it. The counters filling and
 * oldest run from the stream's start and belong to the caller; the lock covers the queue, stopping
 * and each piece's done flag, which passes the piece back from the worker. PiecesLend, if used,
 * comes before any PiecesWrite, and PiecesClose comes last.
 */
#include "codec/deflate_pieces.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>

#include "codec/big_endian.h"
#include "codec/deflate_whole.h"
#include "platform/interrupt_cleanup.h"

namespace qv {

namespace {

// A worker's own deflater, and zlib's inflater that finds a piece's blocks
// and checks that it gives back the data.
struct PieceTools {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kLibdeflateLevel);
  z_stream inflater{};
  // Declared after inflater because members are initialised in order and this call writes into it.
  // The negative window bits mean raw deflate, without a zlib header.
  bool inflating = inflateInit2(&inflater, -MAX_WBITS) == Z_OK;
  PieceTools() = default;
  PieceTools(const PieceTools&) = delete;
  PieceTools& operator=(const PieceTools&) = delete;
  ~PieceTools() {
    libdeflate_free_compressor(compressor);
    if (inflating) inflateEnd(&inflater);
  }
};

int32_t DeflatePieceNow(PieceTools& tools, size_t outputSize, DeflatePiece& piece) {
  if (tools.compressor == nullptr || !tools.inflating) return Z_MEM_ERROR;
  if (!piece.output) piece.output.reset(new (std::nothrow) uint8_t[outputSize]);
  if (!piece.output) return Z_MEM_ERROR;
  if (piece.fails) return Z_STREAM_ERROR;
  const size_t made =
      libdeflate_deflate_compress(tools.compressor, piece.data, piece.size, piece.output.get(), outputSize);
  const bool found =
      made > 0 && FindPieceBlocks(tools.inflater, piece.output.get(), made, piece.data, piece.size, piece.blocks);
  // A result of 0 from libdeflate means the output did not fit, and it counts as a failure just as
  // blocks that do not check out.
  return found ? Z_OK : Z_STREAM_ERROR;
}

void WorkerLoop(PieceDeflater& p) {
  PieceTools tools;
  std::unique_lock<std::mutex> guard(p.lock);
  for (;;) {
    p.work.wait(guard, [&p] { return p.stopping || !p.queue.empty(); });
    // Tested before the queue is used, so pieces still queued at shutdown are dropped, while one
    // under way is finished first.
    if (p.stopping) return;
    DeflatePiece& piece = *p.queue.front();
    p.queue.pop_front();
    // Compression runs unlocked so that the other workers and the caller can go on. The reference
    // stays valid because the ring is not resized once workers run.
    guard.unlock();
    const int32_t result = DeflatePieceNow(tools, p.outputSize, piece);
    guard.lock();
    // Stored before done and under the same lock, so a caller that sees done also sees the result,
    // output and blocks.
    piece.result = result;
    piece.done = true;
    p.finished.notify_all();
  }
}

uint32_t WorkerCount() {
  uint32_t n = zHandleState.deflateWorkers;
  const char* chosen = std::getenv("QVZIP_DEFLATE_WORKERS");
  if (n == 0 && chosen != nullptr) n = static_cast<uint32_t>(std::strtoul(chosen, nullptr, 10));
  if (n == 0) n = std::thread::hardware_concurrency();
  // Text that is not a number reads as 0 and falls through to the hardware count, which may itself
  // be 0; the clamp then gives one worker.
  return std::clamp<uint32_t>(n, 1, kMaxDeflateWorkers);
}

// With 5 pieces in the ring, piece number 7 of the stream uses slot 2.
DeflatePiece& Filling(PieceDeflater& p) { return p.pieces[p.filling % p.pieces.size()]; }

// Waits for the oldest piece and joins it to the stream.
int32_t JoinOldest(ZHandle& h, PieceDeflater& p, bool last) {
  DeflatePiece& piece = p.pieces[p.oldest % p.pieces.size()];
  {
    std::unique_lock<std::mutex> guard(p.lock);
    p.finished.wait(guard, [&piece] { return piece.done; });
  }
  ++p.oldest;
  // Fill appends at size, so the slot has to be empty before it comes round again.
  piece.size = 0;
  // With 3 lent pieces, numbers 0 to 2, oldest reaches 3 once the last of them is compressed, and
  // nothing reads the buffer any more.
  if (p.oldest == p.lentPieces) p.lent.reset();
  if (piece.result != Z_OK) return piece.result;
  return JoinPiece(h, p.join, piece.output.get(), piece.blocks, last);
}

// Queues the piece being filled; when every piece is then in flight, the
// oldest is joined to free one.
int32_t Submit(ZHandle& h, PieceDeflater& p) {
  DeflatePiece& piece = Filling(p);
  piece.fails = p.filling == p.faultyPiece;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    piece.done = false;
    p.queue.push_back(&piece);
  }
  p.work.notify_one();
  ++p.filling;
  // With 5 slots, submitting piece 4 makes 5 - 0 == 5, so piece 0 is joined and its slot is the
  // next to fill. The ring has at least two slots, so the piece just submitted stays unjoined and
  // Close can still mark it as the last.
  return p.filling - p.oldest == p.pieces.size() ? JoinOldest(h, p, false) : Z_OK;
}

int32_t Fill(ZHandle& h, PieceDeflater& p, const uint8_t* data, size_t n) {
  while (n > 0) {
    DeflatePiece& piece = Filling(p);
    if (!piece.input) piece.input.reset(new (std::nothrow) uint8_t[p.pieceSize]);
    if (!piece.input) return Z_MEM_ERROR;
    // Set each time, as the slot may have pointed into the lent buffer before.
    piece.data = piece.input.get();
    // With a piece size of 100, 70 bytes held and 50 to add, 30 complete this piece and 20 start
    // the next.
    const size_t take = std::min<size_t>(n, p.pieceSize - piece.size);
    std::memcpy(piece.input.get() + piece.size, data, take);
    piece.size += static_cast<uint32_t>(take);
    data += take;
    n -= take;
    if (piece.size == p.pieceSize) {
      const int32_t r = Submit(h, p);
      if (r != Z_OK) return r;
    }
  }
  return Z_OK;
}

int32_t Begin(ZHandle& h, PieceDeflater& p) {
  const bool header = !p.begun && !p.raw;
  p.begun = true;
  return header ? JoinBytes(h, kZlibHeader, sizeof kZlibHeader) : Z_OK;
}

int32_t Close(ZHandle& h, PieceDeflater& p) {
  int32_t r = Begin(h, p);
  if (r == Z_OK && Filling(p).size > 0) r = Submit(h, p);
  while (r == Z_OK && p.oldest < p.filling) r = JoinOldest(h, p, p.oldest + 1 == p.filling);
  // No piece was ever submitted, but a deflate stream still needs a final block.
  if (r == Z_OK && p.filling == 0) r = JoinBytes(h, kEmptyBlock, sizeof kEmptyBlock);
  if (r == Z_OK) r = JoinAlign(h, p.join);
  uint8_t trailer[4];
  StoreBigEndian32(trailer, p.adler);
  if (r == Z_OK && !p.raw) r = JoinBytes(h, trailer, sizeof trailer);
  if (r != Z_OK || h.count == 0) return r;
  h.callbackResult = h.callback(h);
  return h.callbackResult != 0 ? kZCallbackFailed : Z_OK;
}

}  // namespace

PieceDeflater::~PieceDeflater() {
  {
    std::lock_guard<std::mutex> guard(lock);
    // Set under the lock so that a worker between testing its condition and going to sleep cannot
    // miss the wake-up.
    stopping = true;
  }
  work.notify_all();
  // The workers use the lock, queue and pieces, so they must be gone before those members are
  // destroyed.
  for (std::thread& worker : workers) worker.join();
}

std::unique_ptr<PieceDeflater> StartPieces(bool raw) {
  auto p = std::make_unique<PieceDeflater>();
  p->pieceSize = zHandleState.deflatePieceSize;
  // The null compressor asks for a bound that holds for any compressor, since each worker
  // allocates its own.
  p->outputSize = libdeflate_deflate_compress_bound(nullptr, p->pieceSize);
  p->raw = raw;
  p->faultyPiece = zHandleState.deflateFaultyPiece;
  const uint32_t count = WorkerCount();
  p->pieces = std::vector<DeflatePiece>(count + 1);
  // The workers start with the stopping signals blocked, so that those
  // always reach the main thread, which removes temporary files.
  p->workers.reserve(count);
  PlatformHoldInterrupts();
  try {
    for (uint32_t i = 0; i < count; ++i) p->workers.emplace_back(WorkerLoop, std::ref(*p));
  } catch (const std::system_error&) {
    // Fewer workers; none, and zlib's stream does the work.
  }
  PlatformReleaseInterrupts();
  if (p->workers.empty()) return nullptr;
  return p;
}

int32_t PiecesWrite(ZHandle& h, PieceDeflater& p, const uint8_t* data, size_t n) {
  if (p.failure != Z_OK) return p.failure;
  p.failure = Begin(h, p);
  p.adler = libdeflate_adler32(p.adler, data, n);
  if (p.failure == Z_OK) p.failure = Fill(h, p, data, n);
  return p.failure;
}

int32_t PiecesLend(ZHandle& h, PieceDeflater& p, std::unique_ptr<uint8_t[]> data, size_t n) {
  p.failure = Begin(h, p);
  p.adler = libdeflate_adler32(p.adler, data.get(), n);
  // With n 250 and a piece size of 100, 200 bytes are read in place as 2 pieces and the last 50
  // are copied.
  const size_t inPlace = n / p.pieceSize * p.pieceSize;
  p.lent = std::move(data);
  p.lentPieces = inPlace / p.pieceSize;
  for (size_t at = 0; p.failure == Z_OK && at < inPlace; at += p.pieceSize) {
    DeflatePiece& piece = Filling(p);
    piece.data = p.lent.get() + at;
    piece.size = p.pieceSize;
    p.failure = Submit(h, p);
  }
  // The rest is shorter than a piece, so Fill submits nothing here. At least one lent piece is
  // still unjoined after the loop, which keeps the buffer alive for this copy.
  if (p.failure == Z_OK) p.failure = Fill(h, p, p.lent.get() + inPlace, n - inPlace);
  // JoinOldest compares only after raising oldest to 1 or more, so it would never free a buffer
  // that no piece reads.
  if (p.lentPieces == 0) p.lent.reset();
  return p.failure;
}

int32_t PiecesClose(ZHandle& h, PieceDeflater& p) {
  if (p.failure != Z_OK) return p.failure;
  p.failure = Close(h, p);
  return p.failure;
}

}  // namespace qv
