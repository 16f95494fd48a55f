// An entry's data into UNPACK's output file: stored blocks copied, LZW
// expanded, or one zlib stream inflated, all fed by GetBlock across volumes.
#include <memory>

#include "codec/lzw_expand.h"
#include "codec/lzw_work_areas.h"
#include "codec/zhandle.h"
#include "config/error_text.h"
#include "database/database.h"
#include "pack/unpack.h"
#include "pack/volume_input.h"
#include "pack/zlib_failure.h"
#include "platform/exception.h"
#include "shell/console.h"
#include "shell/run_state.h"

namespace qv {

namespace {

// The run-time's check of every write: a failed one ends the program.
void WriteOutput(const uint8_t* data, uint32_t count) {
  UnpackRun& u = unpackRun;
  uint32_t written = 0;
  const int32_t code = ByteWrite(u.output, data, count, written);
  // Added before the code is checked, so the bytes of a partly failed write are counted too.
  u.bytesWritten += written;
  if (code != 0) {
    // Closed before the throw, as the exception leaves this function without returning to the
    // decoder.
    ByteClose(u.output);
    throw EInOutError(code, QV_HERE);
  }
}

// Builds the expander and its work areas on the first call and keeps them in unpackRun for later
// entries. The callbacks capture nothing and look up the global state when they are called.
LzwExpander& Expander() {
  UnpackRun& u = unpackRun;
  if (!u.lzw) {
    u.lzwAreas = std::make_unique<LzwExpandAreas>();
    u.lzw = std::make_unique<LzwExpander>();
    LzwExpandIo& io = u.lzw->io;
    u.lzw->areas = u.lzwAreas.get();
    io.getBlock = [](uint8_t* destination, uint32_t want) { return GetBlockInto(destination, want); };
    io.blockRemaining = [] { return volumeInput.remaining; };
    io.writeOutput = WriteOutput;
    io.closeOutput = [] { ByteClose(unpackRun.output); };
    io.writeLine = WriteMessage;
    io.askYesNo = AskYesNo;
  }
  // Set on each call, since the expander outlives an entry and debugMode may differ by the next
  // one.
  if (Run.debugMode) {
    u.lzw->io.debugLine = [](const std::string& line) { ConsoleWriteLine(line); };
  } else {
    u.lzw->io.debugLine = nullptr;
  }
  return *u.lzw;
}

void CopyStored() {
  // The block serves as both target and source, so each piece must be written before the next is
  // fetched.
  uint8_t* block = volumeInput.block.data();
  while (uint32_t got = GetBlockInto(block, kDataBlockSize)) WriteOutput(block, got);
}

void ExpandLzw(LzwExpander& lzw) {
  lzw.widthOffset = LzwWidthOffset(Run.activeMethod);
  if (LzwExpand(lzw) == LzwExpandResult::Failed) throw EInvalidRFF(lzw.failure, ReadPosition(), QV_HERE);
}

// zlib pulls its input through the callback, where handle.count comes in as the room in the buffer
// and goes out as the bytes delivered. Failures end in messages and a normal return, unlike the
// exception of ExpandLzw, so the caller still reaches FinishDataList.
void Inflate() {
  UnpackRun& u = unpackRun;
  ZHandlePtr z;
  int32_t status = InflateOpen(
      z,
      [](ZHandle& handle) {
        handle.count = static_cast<int32_t>(GetBlockInto(handle.buffer, static_cast<uint32_t>(handle.count)));
        return 0;
      },
      0, volumeInput.header.size);
  if (status == Z_OK) {
    uint32_t got = 0;
    do {
      status = InflateRead(z.get(), u.inflated.data(), kInflatePiece, got);
      // Written before status is looked at, because the call that reports the stream's end may
      // also deliver the last bytes.
      if (got > 0) WriteOutput(u.inflated.data(), got);
    } while (got > 0 && status == Z_OK);
    if (status == Z_STREAM_END) {
      // Only after a complete stream does the result of closing count; otherwise the earlier
      // status is kept.
      status = InflateClose(z);
    } else {
      const std::string text = ZFailureText(status, z.get(), Run.packFileName);
      if (!text.empty()) WriteMessage(text);
      InflateClose(z);
    }
  }
  if (status != Z_OK) WriteMessage(ErrorText(status, Run.packFileName));
}

// The reader ends up after the 0 that ends the entry's data. Data a damaged
// stream or an LZW stream left unread is passed over.
void FinishDataList() {
  VolumeInput& in = volumeInput;
  if (in.dataEnded) return;
  // A fully read block may be followed directly by the closing 0, which TryType then consumes.
  // Otherwise the loop below reads and discards blocks until none is left.
  if (in.remaining == 0 && TryType(0, kKindSingle)) return;
  while (GetBlockInto(in.block.data(), kDataBlockSize) > 0) {
  }
}

}  // namespace

void ExpandEntryData() {
  ExpectType(kTypeBlock, kKindList);
  LzwExpander& lzw = Expander();
  StartEntryData(lzw);
  StartBlockReader(volumeInput.block.data(), kDataBlockSize);
  const int32_t method = Run.activeMethod;
  // Deflate is tested first because every other positive method goes to LZW; zero and below are
  // copied as stored.
  if (method == kMethodDeflate) {
    Inflate();
  } else if (method > 0) {
    ExpandLzw(lzw);
  } else {
    CopyStored();
  }
  FinishDataList();
}

}  // namespace qv
