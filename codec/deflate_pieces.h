// A long stream deflated in fixed pieces, each on its own by libdeflate on
// worker threads, joined in order into one stream on the caller's thread.
// The pieces' size is fixed, so the bytes are the same whatever the number
// of workers; the pieces in flight are bounded, and so is the memory.
// Only the caller's thread calls the handle's callback.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codec/piece_join.h"
#include "codec/zhandle.h"

namespace qv {

struct DeflatePiece {
  std::unique_ptr<uint8_t[]> input;  // the piece size, made at first use
  const uint8_t* data = nullptr;     // input, or a part of the lent buffer
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> output;  // made by the worker at first use
  PieceBlocks blocks;
  int32_t result = Z_OK;
  bool fails = false;  // the worker acts as though the library failed (tests)
  bool done = false;   // under the lock
};

struct PieceDeflater {
  uint32_t pieceSize = 0;
  size_t outputSize = 0;
  bool raw = false;
  uint64_t faultyPiece = UINT64_MAX;
  bool begun = false;  // the zlib header is out
  uint32_t adler = 1;
  BitJoin join;
  int32_t failure = Z_OK;            // the first, kept: a failed stream stays failed
  std::vector<DeflatePiece> pieces;  // one more than the workers, used in turn
  uint64_t filling = 0;              // the piece being filled, from the stream's start
  uint64_t oldest = 0;               // the oldest piece not yet joined
  std::unique_ptr<uint8_t[]> lent;   // the data before the stream, read in place
  uint64_t lentPieces = 0;           // the pieces that read it
  std::mutex lock;
  std::condition_variable work;
  std::condition_variable finished;
  std::deque<DeflatePiece*> queue;
  bool stopping = false;
  std::vector<std::thread> workers;
  PieceDeflater() = default;
  PieceDeflater(const PieceDeflater&) = delete;
  PieceDeflater& operator=(const PieceDeflater&) = delete;
  ~PieceDeflater();  // stops the workers, once done with their pieces, and joins them
};

// Pieces of zHandleState.deflatePieceSize, with the zlib header and
// trailer unless raw; null when no worker thread could start.
std::unique_ptr<PieceDeflater> StartPieces(bool raw);
// The first write hands the zlib header over too.
int32_t PiecesWrite(ZHandle& h, PieceDeflater& p, const uint8_t* data, size_t n);
// The first write, of data gathered before the stream began: its pieces
// read it where it is, and it is freed once they are joined.
int32_t PiecesLend(ZHandle& h, PieceDeflater& p, std::unique_ptr<uint8_t[]> data, size_t n);
// Joins the pieces left, ends the stream and hands the rest over.
int32_t PiecesClose(ZHandle& h, PieceDeflater& p);

}  // namespace qv
