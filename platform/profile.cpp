/*
 * Each call loads the whole INI file into lines, looks up one key and, for a write, changes the
 * line list and saves it all again. No state is kept between calls, so every read sees what is on
 * disk at that moment. Reads and writes share the same path lookup, loader and key search, so
 * replacing a key touches the line that a read would return. The WIN.INI calls are the private
 * ones with an empty file name.
 */
#include "platform/profile.h"

#include <cerrno>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/atomic_file.h"
#include "platform/config_home.h"
#include "platform/drives.h"

namespace qv {

namespace {

struct IniLine {
  std::string text;  // without its line end
  // Kept for each line, so a file with mixed line ends gets them back unchanged on saving.
  bool crlf = false;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string name;   // section name or key, trimmed
  std::string value;  // trimmed, quotes kept
};

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Only the first "=" divides a line: "a=b=c" is key "a" with value "b=c". A line with neither a
// leading "[" nor a "=" stays Other and is carried along untouched.
ParsedLine Parse(const std::string& raw) {
  ParsedLine p;
  std::string line = Trim(raw);
  if (!line.empty() && line[0] == '[') {
    size_t close = line.rfind(']');
    p.kind = LineKind::Section;
    // The last "]" closes the name, so "[Fonts] x" gives "Fonts"; without one the name runs to the
    // end of the line.
    p.name = Trim(line.substr(1, close == std::string::npos || close == 0 ? std::string::npos : close - 1));
    return p;
  }
  size_t equals = line.find('=');
  if (equals == std::string::npos) return p;
  p.kind = LineKind::Key;
  p.name = Trim(line.substr(0, equals));
  p.value = Trim(line.substr(equals + 1));
  return p;
}

bool LoadIni(const std::string& hostPath, std::vector<IniLine>& lines) {
  lines.clear();
  std::string bytes;
  // A missing file counts as an empty one, which lets a write create it. Any other read error is a
  // failure, so errno must still be the one set by the read.
  if (!PlatformReadWholeFile(hostPath, bytes)) return errno == ENOENT;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    IniLine line{bytes.substr(start, end == std::string::npos ? std::string::npos : end - start), false};
    if (!line.text.empty() && line.text.back() == '\r') {
      line.text.pop_back();
      line.crlf = true;
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// Index of the key's line, or -1; section: index of the first section
// header of that name, or -1.
struct KeyPlace {
  ptrdiff_t keyLine = -1;
  ptrdiff_t firstSection = -1;
};

KeyPlace FindKey(const std::vector<IniLine>& lines, const std::string& section, const std::string& key) {
  KeyPlace place;
  std::string wantSection = Trim(section);
  std::string wantKey = Trim(key);
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    ParsedLine p = Parse(lines[i].text);
    if (p.kind == LineKind::Section) {
      // A section may occur more than once: the search goes on into later ones of the same name,
      // while firstSection stays at the first, where a new key is added.
      inSection = SameIgnoringCase(p.name, wantSection);
      if (inSection && place.firstSection < 0) place.firstSection = static_cast<ptrdiff_t>(i);
    } else if (p.kind == LineKind::Key && inSection && SameIgnoringCase(p.name, wantKey)) {
      place.keyLine = static_cast<ptrdiff_t>(i);
      return place;
    }
  }
  return place;
}

bool Folderless(const std::string& fileName) { return fileName.find_first_of("\\/:") == std::string::npos; }

}  // namespace

std::string PlatformProfileHostPath(const std::string& fileName) {
  if (fileName.empty()) return PlatformConfigHome() + "/win.ini";
  if (Folderless(fileName)) return PlatformConfigHome() + "/" + fileName;
  HostPath host;
  if (PlatformResolvePath(fileName, host) != 0) return "";
  return host.path;
}

std::string PlatformPrivateProfileRead(const std::string& section, const std::string& key,
                                       const std::string& defaultValue, const std::string& fileName) {
  std::string hostPath = PlatformProfileHostPath(fileName);
  std::vector<IniLine> lines;
  if (hostPath.empty() || !LoadIni(hostPath, lines)) return defaultValue;
  KeyPlace place = FindKey(lines, section, key);
  if (place.keyLine < 0) return defaultValue;
  ParsedLine parsed = Parse(lines[static_cast<size_t>(place.keyLine)].text);
  // The view points into parsed, which must live until the copy is returned.
  std::string_view value = parsed.value;
  // A pair of enclosing double quotes is not part of the value.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value);
}

bool PlatformPrivateProfileWrite(const std::string& section, const std::string& key,
                                 const std::optional<std::string>& value, const std::string& fileName) {
  // Nothing taken from outside may add lines or sections to the file.
  if (HasLineBreak(section) || HasLineBreak(key) || (value && HasLineBreak(*value))) return false;
  std::string trimmedKey = Trim(key);
  // Read back, such a key would be cut at its "=" or taken for a section header.
  if (trimmedKey.find('=') != std::string::npos || (!trimmedKey.empty() && trimmedKey[0] == '[')) return false;

  std::string hostPath = PlatformProfileHostPath(fileName);
  std::vector<IniLine> lines;
  if (hostPath.empty() || !LoadIni(hostPath, lines)) return false;  // never overwrite what could not be read
  KeyPlace place = FindKey(lines, section, key);
  // New lines take the line end of the file's first line; an empty file gets LF.
  bool crlf = !lines.empty() && lines.front().crlf;

  if (place.keyLine >= 0) {
    auto at = lines.begin() + place.keyLine;
    if (!value) {
      lines.erase(at);
    } else {
      // The key keeps the spelling it has in the file, and the line its own line end.
      at->text = Parse(at->text).name + "=" + *value;
    }
  } else if (!value) {
    return true;  // nothing to remove
  } else if (place.firstSection >= 0) {
    // The new key goes after the section's last non-blank line. With the header at 3, a key at 4,
    // a blank at 5 and the next header at 6, end runs to 6 and steps back to 5.
    size_t end = static_cast<size_t>(place.firstSection) + 1;
    while (end < lines.size() && Parse(lines[end].text).kind != LineKind::Section) ++end;
    while (end > static_cast<size_t>(place.firstSection) + 1 && Trim(lines[end - 1].text).empty()) --end;
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(end), IniLine{trimmedKey + "=" + *value, crlf});
  } else {
    if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(IniLine{"", crlf});
    std::string header(1, '[');
    header.append(Trim(section)).push_back(']');
    lines.push_back(IniLine{header, crlf});
    lines.push_back(IniLine{trimmedKey + "=" + *value, crlf});
  }

  std::string bytes;
  for (const IniLine& line : lines) bytes += line.text + (line.crlf ? "\r\n" : "\n");
  // Only reached when there is something to save, so removing an absent key creates no folder.
  if (Folderless(fileName) && !PlatformMakeConfigHome()) return false;
  return PlatformReplaceFile(hostPath, bytes);
}

std::string PlatformProfileRead(const std::string& section, const std::string& key, const std::string& defaultValue) {
  return PlatformPrivateProfileRead(section, key, defaultValue, "");
}

bool PlatformProfileWrite(const std::string& section, const std::string& key, const std::optional<std::string>& value) {
  return PlatformPrivateProfileWrite(section, key, value, "");
}

bool PlatformPrivateProfileFlush(const std::string&) { return true; }

}  // namespace qv
