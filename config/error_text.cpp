/*
 * Turns an error code and a file name into one line of text. ErrorText asks LibraryText, then the
 * system for the codes AskSystem admits, then falls back on a fixed pattern; an empty string from
 * one step passes the question to the next. CreateErrorText builds on ErrorText and adds a hint
 * about a missing folder.
 */
#include "config/error_text.h"

#include <algorithm>
#include <cstring>

#include "config/path_utils.h"
#include "files/fs.h"
#include "platform/ascii_text.h"
#include "platform/error_codes.h"
#include "platform/library.h"

namespace qv {

ErrorTextState ErrorTextConfig;

namespace {

// The error-text library's entry points (C calling convention).
using GetVersionEntry = int32_t (*)();
using ErrTextEntry = void (*)(int32_t code, const unsigned char* name, uint16_t one, unsigned char* out);

// The library's text, or "" when there is no library or it has none. The
// library is loaded for this one question and unloaded again.
std::string LibraryText(int32_t code, const std::string& name) {
  std::string dir = ErrorTextConfig.libraryDir.empty() ? ProgramDir() : ErrorTextConfig.libraryDir;
  std::string file = PathJoin(dir, "QVERR32.DLL");
  if (!FsExists(file)) return "";
  LibraryHandle library = PlatformLoadLibrary(file);
  if (!library) return "";

  auto getVersion = reinterpret_cast<GetVersionEntry>(PlatformFindEntry(library, "getversion"));
  auto errText = reinterpret_cast<ErrTextEntry>(PlatformFindEntry(library, "errText"));
  // A missing getversion counts as version 0, and with version 0 errText is not called.
  int32_t version = getVersion ? getVersion() : 0;
  std::string text;
  if (version != 0 && errText) {
    unsigned char shortName[256] = {};
    size_t length = Utf8CutLength(name, kShortStringMax);
    // Both strings are length-prefixed: byte 0 holds the length and the text follows without a
    // terminator. A length byte of at most 255 keeps the read of out within its 256 bytes.
    shortName[0] = static_cast<unsigned char>(length);
    std::memcpy(shortName + 1, name.data(), length);
    unsigned char out[256] = {};  // arrives empty
    errText(code, shortName, 1, out);
    // Copies the text, so it outlives the unloading below.
    text.assign(reinterpret_cast<const char*>(out + 1), out[0]);
  }
  PlatformFreeLibrary(library);
  return text;
}

// Codes 0, -199 to -1, 100 to 106 and 199 skip the system and go straight to the patterns: 106
// gives an "I/O error" line, 107 is looked up.
bool AskSystem(int32_t code) { return code < -199 || (code >= 1 && code <= 99) || (code > 106 && code != 199); }

std::string SystemText(int32_t code) {
  std::string text = PlatformErrorMessage(code);
  // The cut comes before the trimming, so blanks left at the cut go too. The unsigned cast below
  // keeps bytes from 128 up from counting as negative and being trimmed as control characters.
  if (text.size() > 254) text.resize(254);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
  return text;
}

}  // namespace

std::string ErrorText(int32_t code, const std::string& name) {
  // Taken before LibraryText, whose file calls may change it; the single return at the end lets no
  // path skip the restore.
  int32_t savedError = FsLastError;
  std::string text = LibraryText(code, name);
  if (text.empty() && AskSystem(code)) {
    text = SystemText(code);
    // Only the system's text needs the name added: the library was given it, and the patterns
    // contain it.
    if (!text.empty() && !name.empty()) text += " " + name;
  }
  if (text.empty()) {
    std::string number = std::to_string(code);
    if (code >= 1 && code <= 199) {
      text = "I/O error " + number + " on " + name;
    } else if (!name.empty()) {
      text = "Error " + number + " concerning " + name;
    } else {
      text = "Runtime Error " + number;
    }
  }
  CutAtCharacter(text, kShortStringMax);
  FsLastError = savedError;
  return text;
}

std::string CreateErrorText(int32_t code, const std::string& name, bool makeFolders) {
  const std::string folder = PathDirOf(name);
  // A name without drive or directory, such as X.TXT, has no folder to report and keeps the plain
  // text.
  if (code != kErrorPathNotFound || makeFolders || folder.empty()) return ErrorText(code, name);
  return ErrorText(code, name) + ": folder " + folder + " not found (MD before UNPACK makes it)";
}

}  // namespace qv
