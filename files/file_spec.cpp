#include "files/file_spec.h"

#include "config/path_utils.h"
#include "files/fs.h"
#include "platform/ascii_text.h"

namespace qv {

namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }

// The drive prefix of a path: "C:" when it has one, else nothing.
std::string DrivePrefix(const std::string& path) {
  return (path.size() >= 2 && path[1] == ':') ? path.substr(0, 2) : std::string();
}

std::string AbsoluteDirectory(const std::string& directory) {
  if (directory.empty()) return FsCurrentDir(' ');
  if (directory.size() >= 2 && IsSlash(directory[0]) && directory[1] == directory[0]) return directory;
  const bool hasColon = directory.find(':') != std::string::npos;
  if (!hasColon) {
    if (IsSlash(directory[0])) return CutText(DrivePrefix(FsCurrentDir(' ')) + directory);
    return CutText(FsCurrentDir(' ') + directory);
  }
  if (directory.size() >= 2 && directory[1] == ':' && IsAsciiLetter(directory[0])) {
    if (directory.size() >= 3 && IsSlash(directory[2])) return directory;
    // "D:SUB\" is relative to drive D's own current directory; when that
    // cannot be read the drive is dropped and the rest stays relative.
    return CutText(FsCurrentDir(directory[0]) + directory.substr(2));
  }
  return directory;
}

}  // namespace

void SplitFileSpec(FileSpec& spec, bool quoted) {
  std::string text = spec.Mask;
  if (!quoted) {
    text = PathTrim(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text = text.substr(1, text.size() - 2);
      quoted = true;
    }
  }

  const size_t separator = text.find_last_of("\\/:");
  const bool listFile = !quoted && !text.empty() && text[0] == '^';
  if (separator != std::string::npos && !listFile) {
    spec.Directory = text.substr(0, separator + 1);
    text.erase(0, separator + 1);
  }
  spec.Mask = text;

  if (!quoted && spec.Mask.find(';') != std::string::npos) {
    spec.MaskList = PathTrimUpper(spec.Mask);
    spec.Mask.clear();
  }
  if (spec.Mask.empty()) spec.Mask = "*.*";

  spec.Directory = AbsoluteDirectory(spec.Directory);
}

}  // namespace qv
