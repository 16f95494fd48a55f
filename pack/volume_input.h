// Reading a pack file: opening a volume, the next entry with both "..."
// markers handled, an entry's data piece by piece, and the move to the next
// volume (next diskette, next name, or a name typed by the user), checked
// against the entry it must continue.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pack/pack_layout.h"

namespace qv {

struct VolumeInput {
  EntryHeader header;                           // the entry being read
  int32_t segment = 1;                          // its segment number
  std::string keyName;                          // its key (at most 31)
  std::array<uint8_t, kDataBlockSize> block{};  // stored data and LZW input
  uint8_t* destination = nullptr;               // where GetBlock puts the next piece
  uint32_t want = 0;                            // at most this many bytes per piece
  uint32_t remaining = 0;                       // bytes of the current data block not yet delivered
  uint32_t got = 0;                             // bytes delivered by the last GetBlock
  uint32_t readIndex = 1;                       // next byte of block for the LZW expander, 1-based
  bool unexpectedEnd = false;                   // GetBlock found no more data
  bool more = false;                            // cleared with unexpectedEnd
  bool dataEnded = false;                       // the entry's data list has been read to its end
};
extern VolumeInput volumeInput;
void ResetVolumeInput();

// Opens packFileName as the current reader (asking "ZIP file name: " when
// it is empty) and checks its title; reports its own failures.
bool OpenPackFile();
// Reads the next entry's key and header into volumeInput; a split marker is
// followed into the next volume (true); a moved-entry marker too (false,
// the header then is the entry at the start of the next volume). In
// continuation mode only a split marker is followed; anything else is left
// unread.
bool NextEntry(bool continuation);
// Points GetBlock at destination for the entry whose data type byte has
// just been read, and clears the block counters.
void StartBlockReader(uint8_t* destination, uint32_t want);
// The next piece (at most want bytes) of the entry's data; 0 at its end.
// The data goes on in the next volume whenever its list ends and a split
// marker follows.
uint32_t GetBlock();
// GetBlock for a caller with its own buffer (the expanders' source).
uint32_t GetBlockInto(uint8_t* destination, uint32_t want);
// Closes the volume (its END trailer must follow) and opens the one that
// continues the current entry; exit code 199 when none is given.
void NextVolume();
void ClosePackFile();

}  // namespace qv
