#include "platform/registry.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/atomic_file.h"
#include "platform/config_home.h"

namespace qv {

namespace {

// One line of registry.reg that holds a value.
struct ValueLine {
  std::string name;  // "" for the default value @
  bool isString = false;
  std::string value;  // unescaped, for string values
};

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

std::string StripTrailingBackslashes(std::string key) {
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

std::string FullKey(RegistryRoot root, const std::string& key) {
  std::string rest = StripTrailingBackslashes(key);
  return rest.empty() ? std::string(PlatformRegistryRootName(root))
                      : std::string(PlatformRegistryRootName(root)) + "\\" + rest;
}

std::string RegistryFile() { return PlatformConfigHome() + "/registry.reg"; }

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// A quoted, escaped string starting at text[pos] == '"'; pos ends after the
// closing quote. nullopt when it is not closed.
std::optional<std::string> ParseQuoted(const std::string& text, size_t& pos) {
  std::string out;
  for (++pos; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\\' || text[pos + 1] == '"')) c = text[++pos];
    out += c;
  }
  return std::nullopt;
}

std::optional<ValueLine> ParseValueLine(const std::string& line) {
  ValueLine v;
  size_t pos = 0;
  if (line.compare(0, 2, "@=") == 0) {
    pos = 1;
  } else if (!line.empty() && line[0] == '"') {
    std::optional<std::string> name = ParseQuoted(line, pos);
    if (!name) return std::nullopt;
    v.name = *name;
  } else {
    return std::nullopt;
  }
  if (pos >= line.size() || line[pos] != '=') return std::nullopt;
  ++pos;
  if (pos < line.size() && line[pos] == '"') {
    std::optional<std::string> value = ParseQuoted(line, pos);
    if (value && line.find_first_not_of(" \t", pos) == std::string::npos) {
      v.isString = true;
      v.value = *value;
    }
  }
  return v;
}

// The key path of a section line "[ROOT\Key]", without trailing "\".
std::optional<std::string> SectionKey(const std::string& line) {
  if (line.empty() || line[0] != '[') return std::nullopt;
  size_t close = line.rfind(']');
  if (close == std::string::npos || close == 0) return std::nullopt;
  return StripTrailingBackslashes(line.substr(1, close - 1));
}

bool KeyIsAtOrBelow(const std::string& sectionKey, const std::string& key) {
  if (sectionKey.size() < key.size()) return false;
  if (!SameIgnoringCase(sectionKey.substr(0, key.size()), key)) return false;
  return sectionKey.size() == key.size() || sectionKey[key.size()] == '\\';
}

// The registry's lines, every CR that ends one dropped: saved again with LF
// alone they must read back the same, or a line that ends in "\" and a CR
// would turn into a continuation once saved. A missing file is empty; false
// only when a file is there but cannot be read.
bool LoadLines(std::vector<std::string>& lines) {
  lines.clear();
  std::string bytes;
  if (!PlatformReadWholeFile(RegistryFile(), bytes)) return errno == ENOENT;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

bool SaveLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  return PlatformMakeConfigHome() && PlatformReplaceFile(RegistryFile(), bytes);
}

// Lines [first, last) of a section's body.
struct SectionRange {
  size_t header = 0;
  size_t first = 0;
  size_t last = 0;
};

std::vector<SectionRange> SectionsOf(const std::vector<std::string>& lines, const std::string& fullKey) {
  std::vector<SectionRange> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::optional<std::string> key = SectionKey(lines[i]);
    if (!key || !SameIgnoringCase(*key, fullKey)) continue;
    SectionRange range{i, i + 1, i + 1};
    while (range.last < lines.size() && !SectionKey(lines[range.last])) ++range.last;
    found.push_back(range);
  }
  return found;
}

// The line after a value's last: a value of another type may run on over
// continuation lines ending in "\", which hold no values of their own.
size_t ValueEnd(const std::vector<std::string>& lines, size_t i, size_t last, const ValueLine& v) {
  size_t end = i + 1;
  if (!v.isString) {
    for (size_t j = i; j + 1 < last && !lines[j].empty() && lines[j].back() == '\\'; ++j) end = j + 2;
  }
  return end;
}

// True when a line put at `at` would be read as the continuation of a
// value above it that a trailing "\" leaves open.
bool ContinuesInto(const std::vector<std::string>& lines, size_t first, size_t at) {
  for (size_t i = first; i < at;) {
    std::optional<ValueLine> v = ParseValueLine(lines[i]);
    if (!v) {
      ++i;
      continue;
    }
    const size_t end = ValueEnd(lines, i, at + 1, *v);  // as if the line were there
    if (end > at) return true;
    i = end;
  }
  return false;
}

// Built by appending: "x" + string sets off a false -Wrestrict in GCC 12's
// string code (GCC bug 105651).
std::string ValueText(const std::string& name, const std::string& value) {
  std::string text = name.empty() ? std::string("@") : std::string("\"").append(Escape(name)).append("\"");
  return text.append("=\"").append(Escape(value)).append("\"");
}

}  // namespace

const char* PlatformRegistryRootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegistryRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine: break;
  }
  return "HKEY_LOCAL_MACHINE";
}

bool PlatformRegistryKeyExists(RegistryRoot root, const std::string& key) {
  std::string full = FullKey(root, key);
  if (full == PlatformRegistryRootName(root)) return true;
  std::vector<std::string> lines;
  LoadLines(lines);
  for (const std::string& line : lines) {
    std::optional<std::string> section = SectionKey(line);
    if (section && KeyIsAtOrBelow(*section, full)) return true;
  }
  return false;
}

bool PlatformRegistryRead(RegistryRoot root, const std::string& key, const std::string& name, std::string& value) {
  value.clear();
  std::vector<std::string> lines;
  LoadLines(lines);
  for (const SectionRange& section : SectionsOf(lines, FullKey(root, key))) {
    for (size_t i = section.first; i < section.last;) {
      std::optional<ValueLine> v = ParseValueLine(lines[i]);
      if (v && v->isString && SameIgnoringCase(v->name, name)) {
        value = v->value;
        return true;
      }
      i = v ? ValueEnd(lines, i, section.last, *v) : i + 1;
    }
  }
  return false;
}

bool PlatformRegistryCreateKey(RegistryRoot root, const std::string& key) {
  if (HasLineBreak(key)) return false;
  if (PlatformRegistryKeyExists(root, key)) return true;
  std::vector<std::string> lines;
  if (!LoadLines(lines)) return false;
  if (lines.empty()) lines.push_back("REGEDIT4");
  if (!lines.back().empty()) lines.push_back("");
  lines.push_back(std::string("[").append(FullKey(root, key)).append("]"));
  return SaveLines(lines);
}

bool PlatformRegistryWrite(RegistryRoot root, const std::string& key, const std::string& name,
                           const std::string& value) {
  if (HasLineBreak(key) || HasLineBreak(name) || HasLineBreak(value)) return false;
  std::vector<std::string> lines;
  if (!LoadLines(lines)) return false;  // never overwrite what could not be read
  std::string full = FullKey(root, key);
  std::string text = ValueText(name, value);
  std::vector<SectionRange> sections = SectionsOf(lines, full);

  for (const SectionRange& section : sections) {
    for (size_t i = section.first; i < section.last;) {
      std::optional<ValueLine> v = ParseValueLine(lines[i]);
      if (!v) {
        ++i;
        continue;
      }
      const size_t end = ValueEnd(lines, i, section.last, *v);
      if (!SameIgnoringCase(v->name, name)) {
        i = end;
        continue;
      }
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.begin() + static_cast<std::ptrdiff_t>(end));
      lines[i] = ValueText(v->name, value);  // the name keeps its spelling
      return SaveLines(lines);
    }
  }

  if (!sections.empty()) {
    size_t at = sections.front().last;
    while (at > sections.front().first && lines[at - 1].empty()) --at;
    if (ContinuesInto(lines, sections.front().first, at)) at = sections.front().first;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), text);
    return SaveLines(lines);
  }

  if (lines.empty()) lines.push_back("REGEDIT4");
  if (!lines.back().empty()) lines.push_back("");
  lines.push_back("[" + full + "]");
  lines.push_back(text);
  return SaveLines(lines);
}

}  // namespace qv
