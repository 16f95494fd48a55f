// UNPACK, UNZIP and CAT: one worker, Unpack, that takes the pack file, a
// spec and an output spec from the current line, hands archives whose
// extension is not QVZ to the PKZIP reader first, and otherwise walks the
// pack file's entries: each one that matches the spec is listed and, unless
// listing, written under its output name (stored, LZW or deflate), checked
// against its recorded size and given its time and attributes. Setting
// entries go to ApplySetting. Specs may come one per line from a list file
// ("^" + name).
//
// A key holding "\", "/", ":" or "..", or that is empty, "." or "..", is no
// name PACK writes: such an entry is listed and then passed over with the
// line "*** <key> is not a file name - skipped" on the log channel, so that
// nothing lands outside the output spec's folder.
//
//   unpack.cpp        arguments, reader choice, specs, the search loop, the end
//   unpack_entry.cpp  one file entry: listing line, output name, create, stamp
//   entry_expand.cpp  an entry's data to the output file, by its method
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "files/fs.h"
#include "pack/pack_layout.h"

namespace qv {

struct LzwExpander;
struct LzwExpandAreas;

// Deflate output per write: most files in one, which lets a small stream be
// inflated in one call.
inline constexpr uint32_t kInflatePiece = 32768;

// The state of one run of Unpack; the LZW expander is made on first use and
// kept for the later runs.
struct UnpackRun {
  bool listing = false;            // CAT: nothing is written
  std::string spec;                // the current spec; empty when none
  std::string outputSpec;          // never empty: ends in a name mask
  int32_t filesFound = -1;         // -1 while no archive has been processed
  int32_t settingsFound = 0;       // setting entries of the whole command
  int32_t foundForSpec = 0;        // file entries found for the current spec
  bool listFileOpen = false;       // specs come from listFile
  bool wild = false;               // the first spec was a wildcard spec
  int64_t firstEntryPosition = 0;  // read position of the first entry
  std::string outputName;          // of the current entry
  std::string listingLine;         // of the current entry, until it is written
  std::string packFullFor;         // the pack name packFull was made from
  std::string packFull;            // its full name, made once per name
  std::string packFullLast;        // the last component of packFull
  std::string destinationSpec;     // the output spec destination was made for
  std::string destinationFolder;   // the stored folder it was made for ("" none)
  std::string destination;         // where that folder's entries go
  int32_t skipEntry = 0;           // 0: the output file is open for its data
  TextFile listFile;
  ByteFile output;
  uint32_t bytesWritten = 0;                      // of the current entry's output file
  std::array<uint8_t, kInflatePiece> inflated{};  // deflate output
  std::unique_ptr<LzwExpandAreas> lzwAreas;
  std::unique_ptr<LzwExpander> lzw;
  UnpackRun();
  ~UnpackRun();
};
extern UnpackRun unpackRun;
// Closes what a run left open (an error ended it) and clears what the run
// keeps, its name caches too; the LZW expander and the inflate buffer, room
// that holds nothing from one entry to the next, are kept.
void ResetUnpackRun();

// The whole command. listing: CAT.
void Unpack(bool listing);

// The keywords' actions, for both programs' tables: UNPACK, UNZIP (UNPACK
// from the program's folder) and CAT.
void UnpackCommand();
void UnzipCommand();
void CatCommand();

// One file entry that matched the spec (the reader stands at its data type
// byte): counted, listed, and unless listing written out and stamped. The
// rest of the entry is skipped.
void UnpackFileEntry();

// The output name of the current entry from its key, its stored path and
// the output spec (a doubled backslash puts the stored folder in its place),
// built in name: the run's outputName keeps its room that way.
void BuildOutputName(std::string& name, const std::string& key, const std::string& storedPath,
                     const std::string& outputSpec);

// A key PACK could have written: a bare name that reaches no other folder.
bool IsPlainKey(const std::string& key);

// The current entry's data, by activeMethod, into the open output file;
// bytesWritten counts what was written. The entry's data list is consumed.
void ExpandEntryData();

}  // namespace qv
