/*
 * Takes path strings apart, changes extensions, joins names and makes them absolute. PathDirOf and
 * PathNameExtOf put together pieces from PathSplit, while the extension functions rest on the
 * position PathExtPos finds. PathFull first settles the drive and the starting directory, then
 * appends the name character by character and resolves each "." or ".." as soon as the separator
 * after it is written.
 */
#include "config/path_utils.h"

#include "files/fs.h"
#include "platform/ascii_text.h"
#include "platform/program_path.h"

namespace qv {

namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }

// Appends one character to a full path being built; past 255 characters
// each further character overwrites the last position.
void PutChar(std::string& result, char c) {
  if (result.size() < kShortStringMax) {
    result += c;
  } else {
    result.back() = c;
  }
}

// After a "\" was appended: drops a "." component just completed, and lets
// a ".." take the component before it away, never climbing above the root.
void ResolveLastComponent(std::string& result, size_t rootLimit) {
  size_t end = result.size() - 1;  // the "\" just appended
  // When the "\" is the first character there is nothing before it, and end - 1 would wrap around.
  size_t start = end == 0 ? std::string::npos : result.rfind('\\', end - 1);
  if (start == std::string::npos) return;
  std::string component = result.substr(start + 1, end - start - 1);
  if (component == ".") {
    result.erase(start + 1);
  } else if (component == "..") {
    // start + 1 is the 1-based position of the "\" before the "..".
    size_t before = start == 0 ? std::string::npos : result.rfind('\\', start - 1);
    if (start + 1 <= rootLimit || before == std::string::npos) {
      result.erase(start + 1);
    } else {
      result.erase(before + 1);
    }
  }
}

}  // namespace

// Only spaces are trimmed; tabs and other control characters stay.
std::string PathTrim(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string PathTrimUpper(const std::string& s) { return UpperAscii(PathTrim(s)); }

PathParts PathSplit(const std::string& path) {
  PathParts parts;
  std::string text = PathTrim(path);
  size_t found = text.find_last_of(".\\:");
  if (found == std::string::npos) {
    parts.Name = CutText(text, 250);
    return parts;
  }
  // Without this case the last dot would be taken for the start of an extension, and ".." would
  // split into the name "." and the extension ".".
  if (text == "." || text == "..") {
    parts.Dir = text + "\\";
    return parts;
  }
  size_t nameEnd = text.size();
  if (text[found] == '.') {
    parts.Ext = CutText(text.substr(found), 250);
    nameEnd = found;
  }
  // Searching only before nameEnd keeps the extension out of it. In .PROFILE the dot comes first,
  // so nameEnd is 0, nameEnd - 1 would wrap around, and the name stays empty.
  size_t sep = nameEnd == 0 ? std::string::npos : text.find_last_of("\\/:", nameEnd - 1);
  size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  parts.Name = CutText(text.substr(nameStart, nameEnd - nameStart), 250);
  // For C:\DATA\REPORT.TXT nameStart is 8 and colon is 1, so the drive is the first 2 characters
  // and the directory the 6 after them.
  size_t colon = nameStart == 0 ? std::string::npos : text.rfind(':', nameStart - 1);
  size_t dirStart = colon == std::string::npos ? 0 : colon + 1;
  parts.Drive = CutText(text.substr(0, dirStart), 31);
  parts.Dir = text.substr(dirStart, nameStart - dirStart);
  if (!parts.Dir.empty() && parts.Dir.back() != '\\') parts.Dir += '\\';
  parts.Dir = CutText(parts.Dir);
  return parts;
}

std::string PathDirOf(const std::string& path) {
  PathParts parts = PathSplit(path);
  return CutText(parts.Drive + parts.Dir);
}

std::string PathNameExtOf(const std::string& path) {
  PathParts parts = PathSplit(path);
  return CutText(parts.Name + parts.Ext);
}

// i is already the 1-based position of the character looked at, which leaves 0 free to mean "no
// extension". Stopping at a slash keeps a dot in a directory name from counting.
int PathExtPos(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '.') return static_cast<int>(i);
    if (IsSlash(c)) return 0;
  }
  return 0;
}

std::string PathExtOf(const std::string& path) {
  int pos = PathExtPos(path);
  // pos - 1 is the index of the dot, so the dot is included; PathExtUpper starts at pos and leaves
  // it out.
  return pos == 0 ? "" : path.substr(static_cast<size_t>(pos) - 1);
}

std::string PathExtUpper(const std::string& path) {
  int pos = PathExtPos(path);
  // For "FILE." pos equals the length, which substr accepts and answers with an empty string.
  return pos == 0 ? "" : UpperAscii(path.substr(static_cast<size_t>(pos)));
}

std::string PathForceExt(const std::string& path, const std::string& ext) {
  std::string text = PathTrim(path);
  int pos = PathExtPos(text);
  if (pos > 0) text.erase(static_cast<size_t>(pos) - 1);
  // An extension that brings its own dot gets no second one: TMP and .TMP give the same result.
  if (ext.empty() || ext[0] != '.') text += '.';
  return CutText(text + ext);
}

std::string PathJoin(const std::string& directory, const std::string& name) {
  // The test for an empty directory must come before directory.back() below, which needs at least
  // one character.
  if ((!name.empty() && IsSlash(name[0])) || name.find(':') != std::string::npos || directory.empty()) {
    return CutText(name);
  }
  if (directory.back() == '\\') return CutText(directory + name);
  return CutText(directory + "\\" + name);
}

std::string PathFull(const std::string& name) {
  std::string text = PathTrim(name);
  // A lone quote is left as it is. The closing quote is dropped only after an opening one, and may
  // be missing.
  if (text.size() >= 2 && text[0] == '"') {
    text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
  }

  // The drive: a letter given with the name, else the current directory's.
  std::string drive;  // "X:" or "" (letterless)
  std::string rest = text;
  std::string current;
  bool letterGiven = text.size() >= 2 && text[1] == ':';
  if (letterGiven) {
    drive = UpperAscii(text.substr(0, 1)) + ":";
    rest = text.substr(2);
  } else {
    current = FsCurrentDir(' ');
    if (current.size() >= 2 && current[1] == ':') drive = current.substr(0, 2);
  }

  std::string result;
  bool unc = rest.size() >= 2 && IsSlash(rest[0]) && rest[1] == rest[0];
  if (unc) {
    // starts empty
  } else if (!rest.empty() && IsSlash(rest[0])) {
    result = drive;
  } else {
    // C:X.TXT is relative to the current directory of drive C, not to the one in use; if none is
    // reported, the drive's root serves.
    std::string dir = letterGiven ? FsCurrentDir(drive[0]) : current;
    result = dir.empty() ? drive + "\\" : dir;
    if (result.back() != '\\') result += '\\';
  }
  // Below a drive root (C:\) or a share (\\S\) a ".." stops; the
  // letterless root "\" is the first character.
  bool lettered = result.size() >= 2 && result[1] == ':';
  size_t rootLimit = lettered || unc ? 4 : 1;

  for (char c : rest) {
    PutChar(result, IsSlash(c) ? '\\' : c);
    if (IsSlash(c)) ResolveLastComponent(result, rootLimit);
  }
  // A ".." at the very end climbs as well, and leaves no "\" behind
  // unless it stops at a root.
  if (result.size() >= 3 && result.compare(result.size() - 3, 3, "\\..") == 0) {
    // The added "\" completes the component, so the same routine can resolve it.
    PutChar(result, '\\');
    ResolveLastComponent(result, rootLimit);
    if (result.size() > rootLimit && result.back() == '\\') result.pop_back();
  }

  // This also takes the dot from a name that ends in one: C:\DATA\X. gives C:\DATA\X. For
  // C:\DATA\. the "\" goes as well.
  if (result.size() > 2 && result.back() == '.') {
    result.pop_back();
    if (!result.empty() && result.back() == '\\') {
      bool isRoot = result.size() == 1 || result[result.size() - 2] == ':';
      if (isRoot) {
        result += '.';  // C:\. stays C:\.
      } else {
        result.pop_back();
      }
    }
  }
  return result;
}

std::string ProgramDir() {
  std::string dir = PlatformProgramDir();
  size_t cut = dir.find_last_of("\\:");
  return cut == std::string::npos ? "" : dir.substr(0, cut + 1);
}

}  // namespace qv
