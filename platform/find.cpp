/*
 * Answers a search from a snapshot. PlatformFindFirst splits the pattern into folder and mask,
 * then looks up a single name or lists and sorts the whole folder, and stores the described
 * entries in the caller's PlatformFind. PlatformFindNext only walks that list, so later changes in
 * the folder do not show. The set of names already reported in findState is shared by all
 * searches.
 */
#include "platform/find.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/ascii_text.h"
#include "platform/drives.h"
#include "platform/error_codes.h"
#include "platform/folder_cache.h"
#include "platform/host_calls.h"
#include "platform/utf8_text.h"

namespace qv {

FindState findState;

namespace {

// The bytes are taken as unsigned, so those of UTF-8 characters, 0x80 and up, do not fall below
// 0x20.
bool Usable(const std::string& name) {
  for (unsigned char c : name) {
    if (c < 0x20) return false;
    switch (c) {
      case '\\':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|': return false;
      default: break;
    }
  }
  return true;
}

// "*" any run, "?" one character (of however many bytes), a-z as A-Z.
bool Glob(const char* mask, size_t maskLength, const std::string& name) {
  // Only the last star is remembered: on a mismatch it takes one more character and matching
  // resumes after it. For "A*B" and "aXbYb" the star first takes "X", then "Xb", then "XbY", after
  // which the final "b" fits.
  size_t m = 0;
  size_t n = 0;
  size_t starMask = std::string::npos;
  size_t starName = 0;
  while (n < name.size()) {
    if (m < maskLength && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < maskLength && mask[m] == '?') {
      m++;
      n += Utf8CharLength(name, n);
    } else if (m < maskLength && UpperAscii(mask[m]) == UpperAscii(name[n])) {
      m++;
      n++;
    } else if (starMask != std::string::npos) {
      // The star takes one more character, never part of one.
      m = starMask + 1;
      starName += Utf8CharLength(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (m < maskLength && mask[m] == '*') m++;
  // The name is used up, so what is left of the mask must be stars only: "AB*" takes "ab", "AB?"
  // does not.
  return m == maskLength;
}

bool HasWildcard(const std::string& mask) { return mask.find_first_of("*?") != std::string::npos; }

void Report(const std::string& hostPath) {
  // insert tells whether the path is new; a path already in the set is not printed again.
  if (!findState.reported.insert(hostPath).second) return;
  std::fprintf(stderr, "Skipped %s: name not usable here\n", hostPath.c_str());
}

void Add(PlatformFind& find, const std::string& name, const std::string& hostPath, const std::string& judgedAs) {
  PlatformFindData data;
  data.name = name;
  if (PlatformHostFileInfo(hostPath, judgedAs, data.info) != 0) return;  // gone meanwhile
  find.entries.push_back(std::move(data));
}

// The same for an entry of the folder being listed, described relative to it.
void AddAt(PlatformFind& find, int folderFd, const std::string& name) {
  PlatformFindData data;
  data.name = name;
  if (PlatformHostFileInfoAt(folderFd, name, name, data.info) != 0) return;  // gone meanwhile
  find.entries.push_back(std::move(data));
}

}  // namespace

bool PlatformMatchMask(const std::string& mask, const std::string& name) {
  if (mask == "*.*" || mask == "*") return true;
  bool nameHasDot = name.find('.') != std::string::npos;
  if (!mask.empty() && mask.back() == '.' && mask != "." && mask != "..") {
    // A trailing "." asks for names without an extension.
    size_t end = mask.find_last_not_of('.');
    std::string bare = end == std::string::npos ? "" : mask.substr(0, end + 1);
    // "*." refuses "a.txt", while "A.B." may still take "a.b", because the mask itself has a dot
    // before its trailing one.
    if (nameHasDot && bare.find('.') == std::string::npos) return false;
    return Glob(bare.data(), bare.size(), name);
  }
  // "DATA.*" fails here for "data", since the dot finds no partner; the second try below drops the
  // last two characters and compares "DATA".
  if (Glob(mask.data(), mask.size(), name)) return true;
  // "X.*" takes names without an extension too.
  return mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 && !nameHasDot &&
         Glob(mask.data(), mask.size() - 2, name);
}

// Bytes compare as unsigned, so non-ASCII names come after ASCII ones, and a name comes before its
// own extensions. The raw comparison at the end decides between "A" and "a", so only identical
// names are equal.
bool PlatformFindOrderLess(const std::string& a, const std::string& b) {
  size_t length = std::min(a.size(), b.size());
  for (size_t i = 0; i < length; i++) {
    unsigned char x = static_cast<unsigned char>(UpperAscii(a[i]));
    unsigned char y = static_cast<unsigned char>(UpperAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

int32_t PlatformFindFirst(const std::string& pattern, PlatformFind& find, PlatformFindData& data) {
  // Emptied first, so after a failed search PlatformFindNext finds nothing open and reports the
  // end.
  find = PlatformFind{};
  const std::string path = Backslashed(pattern);
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return kErrorBadNetPath;
  // The separator stays with the folder: "C:\DATA\*.TXT" gives "C:\DATA\" and "*.TXT", and
  // "C:*.TXT" gives "C:" and "*.TXT". With no separator the current folder is searched.
  size_t cut = path.find_last_of("\\:");
  std::string folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? path : path.substr(cut + 1);
  if (mask.empty()) return kErrorFileNotFound;

  HostPath host;
  int32_t code = PlatformResolvePath(folder.empty() ? "." : folder, host);
  if (code != 0) return code;
  struct stat st;
  if (::stat(host.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrorPathNotFound;

  // "." and ".." go the listing way, because that is where they are added, and only for folders
  // other than a root.
  if (!HasWildcard(mask) && mask != "." && mask != "..") {
    // One name: looked up, not listed.
    std::string name = NameCaseLookup(host.path, mask);
    if (!name.empty() && Usable(name) && PlatformMatchMask(mask, name))
      Add(find, name, JoinHost(host.path, name), name);
    if (find.entries.empty()) {
      HostPath whole;  // "README." names README
      // Taken only when resolving led to a name other than the mask, which the lookup above has
      // already tried, and to the same folder. lstat lets a link to nothing count as an entry.
      if (PlatformResolvePath(path, whole) == 0 && !whole.name.empty() && whole.name != mask && Usable(whole.name) &&
          ::lstat(whole.path.c_str(), &st) == 0 && UpperAscii(whole.parent) == UpperAscii(host.path)) {
        Add(find, whole.name, whole.path, whole.name);
      }
    }
  } else {
    DIR* dir = HostOpenDirStream(host.path.c_str());
    if (dir == nullptr) return PlatformErrorCode(errno, true);
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      // Left out here and put back below, as the host lists them in a drive's root too.
      if (name == "." || name == "..") continue;
      if (!Usable(name)) {
        Report(JoinHost(host.path, name));
        continue;
      }
      if (PlatformMatchMask(mask, name)) names.push_back(name);
    }
    bool root = PlatformDriveRoot(PlatformDriveOf(host.path)) == host.path;
    if (!root) {
      if (PlatformMatchMask(mask, ".")) names.push_back(".");
      if (PlatformMatchMask(mask, "..")) names.push_back("..");
    }
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    // The upper-case key is made once per name, not at each comparison. The name is moved only
    // inside emplace_back, after UpperAscii has read it.
    for (std::string& name : names) keyed.emplace_back(UpperAscii(name), std::move(name));
    // Pairs compare by key and then by raw name, which gives the order of PlatformFindOrderLess.
    std::sort(keyed.begin(), keyed.end());
    find.entries.reserve(keyed.size());
    // The stream must stay open until here, since its descriptor is what the entries are described
    // against. Entries that vanished are dropped, so the list can be shorter than names.
    for (auto& [key, name] : keyed) AddAt(find, ::dirfd(dir), name);
    ::closedir(dir);
  }
  if (find.entries.empty()) return kErrorFileNotFound;
  find.open = true;
  data = find.entries[0];
  // Entry 0 has just been handed out, so the next call starts at 1.
  find.next = 1;
  return 0;
}

int32_t PlatformFindNext(PlatformFind& find, PlatformFindData& data) {
  // next stays at the end, so asking again gives the same code.
  if (!find.open || find.next >= find.entries.size()) return kErrorNoMoreFiles;
  data = find.entries[find.next++];
  return 0;
}

// The search holds no host handle, only its list, so closing it twice does no harm.
void PlatformFindClose(PlatformFind& find) { find = PlatformFind{}; }

}  // namespace qv
