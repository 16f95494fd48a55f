#include "pack/unpack.h"

#include "codec/lzw_expand.h"
#include "codec/lzw_work_areas.h"
#include "config/error_text.h"
#include "config/path_utils.h"
#include "database/database.h"
#include "files/wildcards.h"
#include "pack/ini_updates.h"
#include "pack/pkzip_reader.h"
#include "pack/volume_input.h"
#include "pack/volume_names.h"
#include "platform/ascii_text.h"
#include "platform/drives.h"
#include "shell/command_loop.h"
#include "shell/console.h"
#include "shell/line_reader.h"
#include "shell/log_file.h"
#include "shell/run_state.h"

namespace qv {

UnpackRun unpackRun;

UnpackRun::UnpackRun() = default;
UnpackRun::~UnpackRun() = default;

void ResetUnpackRun() {
  UnpackRun& u = unpackRun;
  if (TextIsOpen(u.listFile)) TextClose(u.listFile);
  if (ByteIsOpen(u.output)) ByteClose(u.output);
  u.listing = false;
  u.spec.clear();
  u.outputSpec.clear();
  u.filesFound = -1;
  u.settingsFound = 0;
  u.foundForSpec = 0;
  u.listFileOpen = false;
  u.wild = false;
  u.firstEntryPosition = 0;
  u.outputName.clear();
  u.listingLine.clear();
  u.packFullFor.clear();
  u.packFull.clear();
  u.packFullLast.clear();
  u.destinationSpec.clear();
  u.destinationFolder.clear();
  u.destination.clear();
  u.skipEntry = 0;
  u.listFile = TextFile{};
  u.output = ByteFile{};
  u.bytesWritten = 0;
}

namespace {

const char* TrueFalse(bool value) { return value ? "TRUE" : "FALSE"; }

// The arguments and their defaults; the "Unzipping" line of the log.
void ReadArguments() {
  UnpackRun& u = unpackRun;
  Run.packFileName = ReadName();
  u.spec = ReadName();
  u.outputSpec = ReadName();
  if (u.outputSpec.empty() || u.outputSpec.back() == ':' || u.outputSpec.back() == '\\') {
    u.outputSpec += "*.*";
    CutAtCharacter(u.outputSpec, kShortStringMax);
  }
  if (u.spec.empty() && !Run.packFileName.empty()) u.spec = "*.*";
  if (Run.logOpen) LogWriteLine("Unzipping " + PathFull(Run.packFileName) + " to " + PathFull(""));
}

// PKZIP archives are handled whole by their reader; true when a pack file
// is open for the search.
bool OpenInput() {
  UnpackRun& u = unpackRun;
  u.filesFound = -1;
  u.settingsFound = 0;
  const std::string& name = Run.packFileName;
  if (!name.empty() && PathExtUpper(name) != "QVZ") {
    u.filesFound = PkzipUnpack(name, u.spec, u.outputSpec, Run.makeFolders, u.listing).found;
  }
  if (u.filesFound >= 0 || !OpenPackFile()) return false;
  u.filesFound = 0;
  u.firstEntryPosition = ReadPosition();
  return true;
}

// The first spec: asked for, or the name of a list file. False when there
// is none.
bool TakeFirstSpec() {
  UnpackRun& u = unpackRun;
  if (u.spec.empty()) {
    if (u.listing) {
      u.spec = "*.*";
    } else {
      u.spec = ConsoleAskName("File spec for files to be extracted: ");
      Run.promptForMore = true;
    }
  }
  if (u.spec.empty()) return false;
  if (u.spec[0] == '^') {
    const std::string name = u.spec.substr(1);
    if (FsOpenText(u.listFile, name, FsMode::Read)) {
      u.listFileOpen = true;
      Reader.lineSource = 0;
      WriteMessage("Commands being read from " + name);
      u.spec.clear();
    } else {
      WriteMessage(ErrorText(FsLastError, name));
      u.spec = name;
    }
  } else {
    Reader.lineSource = kSourceConsole;
  }
  u.wild = !u.listFileOpen && IsWildSpec(u.spec);
  Run.endOfInput = !u.listFileOpen;
  u.foundForSpec = 0;
  return true;
}

// The next spec of the list file: the first name of its next line that
// does not begin with "%".
void NextListSpec() {
  UnpackRun& u = unpackRun;
  NextLine(u.listFile);
  do {
    u.spec = ReadName();
  } while (!u.spec.empty() && u.spec[0] == '%');
}

// An explicit spec names a file: "*" is every file, a name without an
// extension means one with none.
void CompleteExplicitSpec() {
  UnpackRun& u = unpackRun;
  if (u.spec == "*") {
    u.spec = "*.*";
  } else {
    const size_t slash = u.spec.rfind('\\');
    const size_t dot = u.spec.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) u.spec += ".";
    CutAtCharacter(u.spec, kShortStringMax);
  }
  u.foundForSpec = 0;
}

// Reads entries from the current one on until one matches the spec; the
// others are skipped.
bool FindMatch() {
  UnpackRun& u = unpackRun;
  const bool byPath = u.spec.find('\\') != std::string::npos;
  while (MoreItems()) {
    NextEntry(false);
    const EntryHeader& header = volumeInput.header;
    if (MatchName(u.spec, byPath ? PathTrimUpper(header.path) : volumeInput.keyName)) return true;
    SkipItems();
    if (Run.debugMode) ConsoleWriteLine("skip " + header.path);
  }
  return false;
}

void ReportMiss() {
  UnpackRun& u = unpackRun;
  if (u.foundForSpec + u.settingsFound == 0) {
    const bool explicitName = u.spec.find_first_of("*?") == std::string::npos;
    WriteMessage((explicitName ? "Failed to find file " : "Failed to find any files matching ") + u.spec);
    ++Run.errorCount;
  }
  // Each line of a list file is searched from the first entry again.
  if (!Run.endOfInput) SeekTo(u.firstEntryPosition);
}

// Each pass handles at most one entry that matches the current spec.
void SearchLoop() {
  UnpackRun& u = unpackRun;
  for (;;) {
    if (!u.wild && u.spec.empty() && u.listFileOpen) NextListSpec();
    if (!u.wild && !u.spec.empty()) CompleteExplicitSpec();
    if (Run.debugMode) ConsoleWriteLine("Press return");
    if (u.spec.empty()) {
      Run.endOfInput = true;
      u.wild = false;
    } else {
      for (char& c : u.spec) c = UpperAscii(c);
      if (Run.debugMode) ConsoleWriteLine("inspec=" + u.spec + " outspec=" + u.outputSpec);
      const bool matched = FindMatch();
      if (!matched) {
        ReportMiss();
      } else if (volumeInput.header.attributes == kSettingAttributes) {
        ApplySetting(volumeInput.keyName, volumeInput.header.path, u.listing, u.settingsFound);
        SkipItems();
      } else {
        UnpackFileEntry();
      }
      if (!u.wild || !matched) u.spec.clear();
    }
    if (Run.debugMode) {
      ConsoleWriteLine(std::string("Eof=") + TrueFalse(Run.endOfInput) + " wild=" + TrueFalse(u.wild));
    }
    if (!u.wild && Run.endOfInput) break;
  }
}

void CloseInput() {
  UnpackRun& u = unpackRun;
  if (u.listFileOpen) {
    TextClose(u.listFile);
    u.listFileOpen = false;
  }
  ClosePackFile();
}

// The closing line, only while no log file is open.
void WriteEnd() {
  const UnpackRun& u = unpackRun;
  Run.endOfInput = false;
  if (Run.logOpen) return;
  if (u.settingsFound != 0 && u.filesFound == 0) {
    if (u.listing) WriteMessage("Zip file listing");
  } else if (u.filesFound >= 0 && (u.filesFound > 0 || Run.errorCount == 0)) {
    WriteMessage(std::to_string(u.filesFound) + " files found");
  }
}

}  // namespace

void Unpack(bool listing) {
  CurrentDirPin pin;
  ResetUnpackRun();
  unpackRun.listing = listing;
  OpenLog();
  Run.errorCount = 0;
  ReadArguments();
  if (OpenInput()) {
    if (TakeFirstSpec()) SearchLoop();
    CloseInput();
  }
  WriteEnd();
}

void UnpackCommand() { Unpack(false); }

void UnzipCommand() {
  ChangeToProgramDirLogged();
  Unpack(false);
}

void CatCommand() { Unpack(true); }

}  // namespace qv
