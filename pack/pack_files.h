// PACK, ZIP and STORE: file specs from the line or the console become file
// lists, and each file becomes one entry of the pack file, its data stored,
// deflated or LZW-compressed through the block writer of the volumes. INI
// files become setting entries when the INI option is on. Only the full
// program links this.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "files/fs.h"
#include "pack/pack_layout.h"
#include "shell/run_state.h"

namespace qv {

struct FileEntry;
struct LzwCompressAreas;

inline constexpr uint32_t kInputBlockSize = 8192;  // input files are read in these

// The state of one PACK run.
struct PackRun {
  std::string spec;               // the current file spec; empty: ask for one
  FileEntry* fileList = nullptr;  // taken front to back
  bool moreSpecs = false;         // ask for another spec when the list runs out
  bool outputOk = false;          // volumes can be written
  bool outputOpened = false;      // the first volume exists
  bool errorsFound = false;       // a spec selected nothing, or only partly
  bool createReported = false;    // a first volume that could not be made has been explained
  int32_t filesPacked = 0;        // entries started, INI files included
  std::string firstVolume;        // full path of the first volume, once made
  ByteFile input;                 // the file being packed
  uint64_t inputLeft = 0;         // bytes of it still to read
  std::array<uint8_t, kInputBlockSize> inputBlock{};
  uint32_t inputCount = 0;                     // bytes of inputBlock from the last ReadBlock
  std::unique_ptr<LzwCompressAreas> lzwAreas;  // made on first use, kept
};
extern PackRun packRun;
// Frees what a run left (tests); the LZW areas are kept.
void ResetPackRun();

// The whole command: spec and pack-file name from the current line,
// method 0 stored, 2 LZW, 3 deflate.
void PackFiles(int32_t method);

// The next at most 8192 bytes of the input file into inputBlock; the count
// (0 at its end). A read error writes "I/O error <n> on input file" and
// ends the program with n.
uint32_t ReadBlock();

}  // namespace qv
