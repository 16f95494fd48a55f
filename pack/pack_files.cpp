#include "pack/pack_files.h"

#include <algorithm>
#include <cstring>

#include "codec/lzw_compress.h"
#include "codec/lzw_work_areas.h"
#include "codec/zhandle.h"
#include "config/error_text.h"
#include "config/path_utils.h"
#include "database/database.h"
#include "database/invalid_rff.h"
#include "files/file_list.h"
#include "files/file_spec.h"
#include "files/listing_format.h"
#include "files/wildcards.h"
#include "pack/pending_volumes.h"
#include "pack/version_stamp.h"
#include "pack/volume_names.h"
#include "pack/volume_output.h"
#include "pack/zlib_failure.h"
#include "platform/ascii_text.h"
#include "platform/drives.h"
#include "shell/console.h"
#include "shell/error_report.h"
#include "shell/line_reader.h"
#include "shell/log_file.h"
#include "shell/run_state.h"

namespace qv {

PackRun packRun;

void ResetPackRun() {
  FreeFileList(packRun.fileList);
  if (ByteIsOpen(packRun.input)) ByteClose(packRun.input);
  std::unique_ptr<LzwCompressAreas> areas = std::move(packRun.lzwAreas);
  packRun = PackRun{};
  packRun.lzwAreas = std::move(areas);
}

namespace {

// The pack's own files: the volume being written, its temporary files, and
// the old volumes under the names it counts up to, which it replaces (only
// database files: a user's OUT.TXT beside OUT.QVZ is no volume).
bool IsPackFile(const std::string& fullName) {
  if (IsPendingVolume(fullName)) return true;
  if (Run.packFileName.empty()) return false;
  const std::string current = PathFull(Run.packFileName);
  if (SameIgnoringCase(fullName, current)) return true;
  const std::string& first = packRun.firstVolume.empty() ? current : packRun.firstVolume;
  return IsCountedFrom(first, fullName) && KindOfFile(fullName) == FileKind::Database;
}

// Turns the spec into the file list and reports what it did not find.
void GatherFiles() {
  PackRun& pack = packRun;
  FileSpec spec;
  spec.Mask = pack.spec;
  SplitFileSpec(spec, false);
  if (Run.debugMode) {
    ConsoleWriteLine("Filespec=" + spec.Mask + " mask=" + spec.MaskList + " path=" + spec.Directory);
  }
  const int result = BuildFileList(pack.fileList, spec, kListKeepDetails | kListReport);
  if (result == 0) {
    if (IsWildSpec(pack.spec) || pack.spec[0] == '^') {
      WriteMessage("No files matching " + pack.spec);
    } else {
      WriteMessage("File " + pack.spec + " not found");
    }
    pack.errorsFound = true;
  } else if (result == 1) {
    WriteMessage("Some files not found");
    pack.errorsFound = true;
  }
}

// The first volume, made when the first file is about to be written.
bool EnsureOutput() {
  PackRun& pack = packRun;
  if (pack.outputOpened) return true;
  pack.outputOk = CreateVolume();
  pack.outputOpened = pack.outputOk;
  if (!pack.outputOk) {
    // A full drive or another program's file has been reported by the
    // volume layer, a name that cannot be created is reported here; without
    // a name nothing says why, and "No files found" is left to say it.
    if (openResult > 0 && !Run.packFileName.empty()) WriteMessage(ErrorText(openResult, Run.packFileName));
    if (openResult != kOpenNoName) pack.createReported = true;
  }
  if (pack.outputOpened) pack.firstVolume = PathFull(Run.packFileName);
  return pack.outputOk;
}

// Hands compressed bytes to the block writer a block at a time, as
// PutCodecByte would one by one.
void PutCodecBytes(const uint8_t* data, uint32_t count) {
  VolumeOutput& out = volumeOutput;
  while (count > 0) {
    const uint32_t take = std::min(count, kDataBlockSize - out.blockCount);
    std::memcpy(out.block.data() + out.blockCount, data, take);
    out.blockCount += take;
    data += take;
    count -= take;
    if (out.blockCount == kDataBlockSize) WriteDataBlock(out.block.data(), kDataBlockSize);
  }
}

void PackStoredData() {
  while (packRun.outputOk && ReadBlock() > 0) WriteDataBlock(packRun.inputBlock.data(), packRun.inputCount);
}

void PackDeflatedData(const std::string& fullName) {
  // Freed with what a read error or a full disk leaves open.
  ZHandlePtr stream;
  int32_t status = DeflateOpen(
      stream,
      [](ZHandle& handle) {
        PutCodecBytes(handle.buffer, static_cast<uint32_t>(handle.count));
        return 0;
      },
      Z_DEFAULT_COMPRESSION, 0);
  if (status == Z_OK) {
    while (ReadBlock() > 0) {
      status = DeflateWrite(stream.get(), packRun.inputBlock.data(), packRun.inputCount);
      if (status != Z_OK) break;
    }
    if (status != Z_OK) {
      const std::string text = ZFailureText(status, stream.get(), fullName);
      if (!text.empty()) ConsoleWriteLine(text);
      DeflateClose(stream);
    } else {
      // The close deflates and hands over what is held: the file's data is
      // short when it fails.
      status = DeflateClose(stream);
    }
  }
  if (status != Z_OK) ConsoleWriteLine("Error " + std::to_string(status) + " on file " + Run.packFileName);
  FlushCodecBlock();
}

void PackLzwData() {
  PackRun& pack = packRun;
  if (!pack.lzwAreas) pack.lzwAreas = std::make_unique<LzwCompressAreas>();
  LzwCompressor lzw;
  lzw.areas = pack.lzwAreas.get();
  VolumeOutput& out = volumeOutput;
  lzw.sink.data = out.block.data();
  lzw.sink.count = &out.blockCount;
  lzw.sink.size = kDataBlockSize;
  lzw.sink.write = [] { WriteDataBlock(volumeOutput.block.data(), volumeOutput.blockCount); };
  if (Run.debugMode) lzw.debugLine = [](const std::string& line) { ConsoleWriteLine(line); };
  LzwStart(lzw);
  while (ReadBlock() > 0) LzwPutBytes(lzw, pack.inputBlock.data(), pack.inputCount);
  LzwFinish(lzw);
  FlushCodecBlock();
}

void PackOrdinaryFile(FileEntry& entry, const std::string& fullName) {
  PackRun& pack = packRun;
  if (!FsOpenBinary(pack.input, fullName, FsMode::Read)) {
    LogWriteLine(ErrorText(FsLastError, fullName));
    return;
  }
  // The file may have changed since the scan: the entry describes it as it
  // is read now, and no more than that is read.
  EntryDetails& details = entry.Details() ? *entry.Details() : AttachDetails(&entry);
  const int64_t sizeNow = ByteSize(pack.input);
  if (sizeNow >= 0) details.Size = static_cast<uint64_t>(sizeNow);
  pack.inputLeft = details.Size;
  const uint32_t size = static_cast<uint32_t>(details.Size);

  openResult = kOpenOk;
  if (!EnsureOutput()) {
    ByteClose(pack.input);
    return;
  }
  ++pack.filesPacked;
  LogWriteLine("Packing " + FormatEntryLine(&entry, kPackFields));

  volumeOutput.currentFile = &entry;
  if (FileMovesWhole(size)) {
    MoveFileToNextVolume(entry);
  } else {
    WriteEntryHeader(false, entry);
  }
  volumeOutput.blockCount = 0;

  switch (Run.activeMethod) {
    case kMethodStored: PackStoredData(); break;
    case kMethodDeflate: PackDeflatedData(fullName); break;
    default: PackLzwData(); break;
  }
  PutEnd();  // end of the data
  PutEnd();  // end of the entry
  volumeOutput.currentFile = nullptr;
  ByteClose(pack.input);
}

void PackIniFile(const std::string& fullName) {
  PackRun& pack = packRun;
  TextFile ini;
  if (!FsOpenText(ini, fullName, FsMode::Read)) {
    WriteMessage(ErrorText(FsLastError, fullName));
    return;
  }
  if (!EnsureOutput()) {
    TextClose(ini);
    return;
  }
  Run.endOfInput = false;
  Reader.lineSource = 0;
  ++pack.filesPacked;
  packLayout.iniSection = kIniSection;
  std::string key, value;
  while (!Run.endOfInput) {
    if (ReadNextSetting(ini, key, value)) WriteSettingEntry(key, value);
  }
  TextClose(ini);
}

void HandleEntry(FileEntry& entry) {
  const std::string fullName = EntryFullName(&entry);
  if (IsPackFile(fullName)) {
    if (Run.debugMode) ConsoleWriteLine("Ignoring ZIP file " + std::string(entry.Name()));
    return;
  }
  if (!packRun.outputOk) return;
  packLayout.segmentCounter = 1;
  if (Run.iniUpdates && PathExtUpper(fullName) == "INI") {
    PackIniFile(fullName);
  } else {
    PackOrdinaryFile(entry, fullName);
  }
}

// The pack was written whole but could not be put in place: the run fails
// as a volume that could not be closed does.
[[noreturn]] void RaiseCommitError() {
  const int32_t code = FsLastError;
  throw EInvalidRFF("I/O error " + std::to_string(code) + " on " + Run.packFileName, 0, QV_HERE);
}

void FinishPack() {
  PackRun& pack = packRun;
  if (pack.outputOpened) {
    if (Run.debugMode) ConsoleWriteLine("Closing output");
    CloseWriter();
    if (Run.versionNumber > 0) {
      FsHandle handle = kFsInvalidHandle;
      if (FsOpen(handle, "", VolumeFileName(Run.packFileName), FsMode::Update)) {
        StampVersion(handle, Run.versionNumber);
        FsClose(handle);
      }
    }
    if (!CommitVolumes()) RaiseCommitError();
    if (!Run.logOpen) WriteMessage(std::to_string(pack.filesPacked) + " files processed");
  } else if (!pack.errorsFound && !pack.createReported) {
    WriteMessage("No files found");
  }
  if (pack.errorsFound) ConsoleAsk("Errors found: press return to continue: ");
}

void RunPack() {
  PackRun& pack = packRun;
  while (pack.fileList != nullptr || pack.moreSpecs) {
    if (pack.fileList == nullptr) {
      pack.moreSpecs = Run.promptForMore;
      if (pack.spec.empty()) {
        pack.spec = ConsoleAskName("File spec for files to be packed: ");
        pack.moreSpecs = !pack.spec.empty();
        pack.outputOk = true;
      }
      if (!pack.spec.empty()) GatherFiles();
    }
    if (pack.fileList != nullptr && (pack.fileList->Flags & kFlagDirectory)) {
      // A folder is never packed as a file: its contents are, in its place.
      OpenFirstFolder(pack.fileList);
    } else if (pack.fileList != nullptr) {
      HandleEntry(*pack.fileList);
      RemoveFirstEntry(pack.fileList);
    }
    pack.spec.clear();
  }
  FinishPack();
}

}  // namespace

uint32_t ReadBlock() {
  PackRun& pack = packRun;
  const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kInputBlockSize, pack.inputLeft));
  uint32_t got = 0;
  const int32_t code = want > 0 ? ByteRead(pack.input, pack.inputBlock.data(), want, got) : 0;
  if (code != 0) {
    ConsoleWriteLine("I/O error " + std::to_string(code) + " on input file");
    ByteClose(pack.input);
    Halt(code);
  }
  pack.inputLeft -= got;
  pack.inputCount = got;
  return got;
}

void PackFiles(int32_t method) {
  CurrentDirPin pin;
  OpenLog();
  Run.activeMethod = method;
  ResetPackRun();
  PackRun& pack = packRun;
  pack.spec = ReadName();
  Run.packFileName = ReadName();
  PrepareFirstVolume();
  pack.moreSpecs = true;
  pack.outputOk = true;
  try {
    RunPack();
  } catch (...) {
    // The program is ending: let go of the input file and the list.
    volumeOutput.currentFile = nullptr;
    ResetPackRun();
    DiscardVolumes();
    throw;
  }
}

}  // namespace qv
