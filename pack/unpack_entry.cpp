// One file entry of UNPACK and CAT, from its listing line to its stamp.
#include "codec/lzw_expand.h"
#include "config/error_text.h"
#include "config/path_utils.h"
#include "database/database.h"
#include "files/listing_format.h"
#include "files/wildcards.h"
#include "pack/output_folder.h"
#include "pack/unpack.h"
#include "pack/volume_input.h"
#include "platform/ascii_text.h"
#include "shell/console.h"
#include "shell/log_file.h"
#include "shell/run_state.h"

namespace qv {

namespace {

// The length of path's folder part: up to and including its last "\", "/"
// or ":"; 0 when it has none.
size_t FolderLength(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && path[end - 1] != '\\' && path[end - 1] != '/' && path[end - 1] != ':') --end;
  return end;
}

// A name's last component, give or take the blanks, dots and quotes a full
// name may drop at its ends; "" for a name that ends in a folder.
std::string_view LastComponent(std::string_view name) {
  std::string_view last = name.substr(FolderLength(name));
  while (!last.empty() && (last.back() == '.' || last.back() == ' ' || last.back() == '"')) last.remove_suffix(1);
  while (!last.empty() && (last.front() == ' ' || last.front() == '"')) last.remove_prefix(1);
  return last;
}

// Writing there would truncate the pack file being read.
bool NamesPackFile(const std::string& name) {
  UnpackRun& u = unpackRun;
  const std::string& pack = Run.packFileName;
  if (!pack.empty() && name.find(pack) != std::string::npos) return true;
  if (u.packFull.empty() || u.packFullFor != pack) {
    u.packFull = PathFull(pack);
    u.packFullFor = pack;
    u.packFullLast = LastComponent(u.packFull);
  }
  // Full names end in the last components of the names they come from,
  // unless they were cut at the length limit: names that end differently
  // cannot be the pack file, and need no full name.
  if (u.packFull.size() + 1 < kShortStringMax) {
    const std::string_view mine = LastComponent(name), its = u.packFullLast;
    if (!mine.empty() && !its.empty() && !SameIgnoringCase(mine, its)) return false;
  }
  return SameIgnoringCase(PathFull(name), u.packFull);
}

// The entry's listing line goes out with the line after it in one write,
// or alone before anything else is written or asked.
void SendListingLine() {
  UnpackRun& u = unpackRun;
  if (u.listingLine.empty()) return;
  LogWriteLine(u.listingLine);
  u.listingLine.clear();
}

// Asks about an existing file under NEW; true when it may be written.
bool MayOverwrite(const std::string& name) {
  if (!Run.queryOverwrite || !FsExists(name)) return true;
  SendListingLine();
  return AskYesNo("File " + name + " exists. OK to overwrite?");
}

// Decides whether the entry's data is written: 0 when the output file has
// been created, otherwise the entry is passed over.
int32_t OpenOutput() {
  UnpackRun& u = unpackRun;
  const VolumeInput& in = volumeInput;
  if (u.listing) return 1;
  if (in.segment != 1) {
    SendListingLine();
    WriteMessage("*** " + Run.packFileName + " contains ZIP file segment " + std::to_string(in.segment) + " of file " +
                 in.keyName);
    return 1;
  }
  if (!IsPlainKey(in.keyName)) {
    SendListingLine();
    LogWriteLine("*** " + in.keyName + " is not a file name - skipped");
    return 1;
  }
  BuildOutputName(u.outputName, in.keyName, in.header.path, u.outputSpec);
  if (NamesPackFile(u.outputName)) {
    SendListingLine();
    u.outputName = ConsoleAskName("file has same name as ZIP file - give another name: ");
  }
  if (!MayOverwrite(u.outputName)) {
    SendListingLine();
    LogWriteLine("skipping " + u.outputName);
    return 1;
  }
  const bool opened = WithFolderMade(u.outputName, Run.makeFolders,
                                     [&] { return FsOpenBinary(u.output, u.outputName, FsMode::Write); });
  if (!opened) {
    SendListingLine();
    LogWriteLine(CreateErrorText(FsLastError, u.outputName, Run.makeFolders));
  }
  return FsLastError;
}

// Size check, time and attributes of a file just written; it is closed. A
// time, attributes or close that fails may have lost what was written: the
// file is named, the first failure's code given.
void FinishOutput() {
  UnpackRun& u = unpackRun;
  const EntryHeader& header = volumeInput.header;
  if (u.bytesWritten != header.size) {
    ShowInfo("*** File size recorded as " + std::to_string(header.size) + " but file is " +
             std::to_string(u.bytesWritten) + " bytes. Press return ");
    if (Run.endOfInput) u.wild = false;
  }
  if (Run.debugMode) ConsoleWriteLine(header.path + " " + FormatFileTime(header.fileTime));
  int32_t code = FsSetWriteTime(u.output.handle, header.fileTime) ? 0 : FsLastError;
  // Through the open file: no second walk of its path.
  if (!FsSetHandleAttributes(u.output.handle, static_cast<uint16_t>(header.attributes & 0xFFFF)) && code == 0)
    code = FsLastError;
  const int32_t closed = ByteClose(u.output);
  if (code == 0) code = closed;
  if (code != 0) LogWriteLine(ErrorText(code, u.outputName));
}

}  // namespace

bool IsPlainKey(const std::string& key) {
  // One pass: no separator, no "..", not blanks only, not ".".
  bool blank = true;
  for (size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (c == '\\' || c == '/' || c == ':' || (c == '.' && i > 0 && key[i - 1] == '.')) return false;
    if (c != ' ') blank = false;
  }
  return !blank && key != ".";
}

void BuildOutputName(std::string& name, const std::string& key, const std::string& storedPath,
                     const std::string& outputSpec) {
  name.clear();
  const size_t marker = FolderMarkerAt(outputSpec);
  if (marker == std::string::npos) {
    AppendTargetName(name, key, outputSpec);
    return;
  }
  // A stored path whose folder ends in "\" or ":" has the folder of that
  // prefix, whatever name follows: the entries after it in the same folder
  // reuse its destination.
  UnpackRun& u = unpackRun;
  const size_t end = FolderLength(storedPath);
  const bool byPrefix = end > 0 && storedPath[end - 1] != '/';
  const std::string_view folder = byPrefix ? std::string_view(storedPath).substr(0, end) : std::string_view();
  if (!byPrefix || folder != u.destinationFolder || outputSpec != u.destinationSpec) {
    u.destination = ExpandFolderMarker(outputSpec, marker, storedPath);
    CutAtCharacter(u.destination, kShortStringMax);
    u.destinationFolder = folder;
    u.destinationSpec = outputSpec;
  }
  AppendTargetName(name, key, u.destination);
}

void UnpackFileEntry() {
  UnpackRun& u = unpackRun;
  const VolumeInput& in = volumeInput;
  ++u.foundForSpec;
  ++u.filesFound;
  // Built in the run's string, whose room is kept from one entry to the next.
  std::string& line = u.listingLine;
  line.clear();
  if (u.listing) line.append(in.segment == 1 ? "  " : std::to_string(in.segment) + " ");
  AppendListingLine(line, in.header.size, in.header.fileTime, in.header.path);
  u.bytesWritten = 0;
  u.skipEntry = OpenOutput();
  if (u.skipEntry != 0) {
    SendListingLine();
  } else {
    // The listing line takes the "Creating file" line after it: one write.
    std::string& lines = u.listingLine;
    if (!lines.empty()) lines += '\n';
    lines.append("Creating file ").append(u.outputName);
    LogWriteLine(lines);
    lines.clear();
    ExpandEntryData();
    FinishOutput();
  }
  SkipItems();
}

}  // namespace qv
