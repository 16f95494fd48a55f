#include <cstdio>

#include "config/path_utils.h"
#include "files/file_list.h"
#include "files/fs.h"
#include "files/typed_name.h"
#include "platform/ascii_text.h"

namespace qv {

namespace {

// One blank-separated token of a list-file line from pos on. A token that
// begins with " or ' runs to the same character (written twice it stands
// for itself) or to the end of the line.
bool NextToken(std::string_view line, size_t& pos, std::string& token, bool& quoted) {
  token.clear();
  quoted = false;
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (pos >= line.size()) return false;
  const char first = line[pos];
  if (first == '"' || first == '\'') {
    quoted = true;
    ++pos;
    while (pos < line.size()) {
      if (line[pos] == first) {
        if (pos + 1 < line.size() && line[pos + 1] == first) {
          token += first;
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      token += line[pos++];
    }
    return true;
  }
  while (pos < line.size() && line[pos] != ' ') token += line[pos++];
  return true;
}

bool IsParameterToken(const std::string& token) {
  return token.size() == 2 && token[0] == '%' && token[1] >= '0' && token[1] <= '9';
}

// Fills spec from one list-file line; false when the line yields no spec.
bool SpecFromLine(std::string_view line, FileSpec& spec, std::string& lastDirectory, bool& quoted) {
  spec.MaskList.clear();
  size_t pos = 0;
  std::string token;
  bool found = NextToken(line, pos, token, quoted);
  while (found && IsParameterToken(token)) found = NextToken(line, pos, token, quoted);
  spec.Mask = TypedName(token);
  if (quoted && pos < line.size() && line[pos] == ';' && pos > 0 && (line[pos - 1] == '"' || line[pos - 1] == '\'')) {
    ++pos;
    std::string maskList;
    bool listQuoted = false;
    if (NextToken(line, pos, maskList, listQuoted)) spec.MaskList = TypedName(maskList);
  }
  if (spec.Mask.empty()) return false;

  const std::string directory = PathDirOf(spec.Mask);
  if (directory.empty()) {
    spec.Directory = lastDirectory;
  } else if (directory.size() == 2 && directory[1] == ':') {
    return false;  // a drive alone names no directory
  } else {
    spec.Directory = directory;
    lastDirectory = directory;
  }
  return true;
}

bool EndsWithRecursionMarker(const std::string& directory) {
  // A leading "\\" is a UNC prefix, not the marker.
  return directory.size() >= 3 && directory.compare(directory.size() - 2, 2, "\\\\") == 0;
}

// Scans one spec into found; true if it selected anything.
bool ScanSpec(FileSpec& spec, bool quoted, uint32_t options, uint32_t singleOptions, FileEntry*& found) {
  SplitFileSpec(spec, quoted);
  found = nullptr;
  // A folder that completes to 255 characters has been cut: it names
  // another folder or none, and no file in it could be named in full.
  if (spec.Directory.size() >= kShortStringMax) return false;
  if (spec.DirectoryNode == nullptr) spec.DirectoryNode = NewDirectoryNode(spec.Directory);
  if (EndsWithRecursionMarker(spec.Directory)) {
    spec.Directory.pop_back();
    ScanTree(found, spec, options & ~kListReport);
    spec.Directory += '\\';
  } else {
    ScanDirectory(found, spec, singleOptions);
  }
  return found != nullptr;
}

struct ListFileCloser {
  TextFile& file;
  ~ListFileCloser() {
    if (TextIsOpen(file)) TextClose(file);
  }
};

}  // namespace

int BuildFileList(FileEntry*& list, FileSpec& spec, uint32_t options) {
  int result = 2;
  uint32_t keys = options & kListSortKeys;
  if (keys == 0) keys = kDefaultSortKeys;
  const uint32_t singleOptions = keys | (options & kListKeepDetails);

  FileEntry** tail = &list;
  while (*tail != nullptr) tail = &(*tail)->Next;

  TextFile listFile;
  ListFileCloser closer{listFile};
  const bool fromListFile = spec.Mask.size() > 1 && (spec.Mask[0] == '^' || spec.Mask[0] == '<');
  if (fromListFile && !FsOpenText(listFile, spec.Mask.substr(1), FsMode::Read)) {
    ReleaseDirectoryNode(spec.DirectoryNode);
    return 0;
  }

  std::string lastDirectory;
  std::string line;
  while (true) {
    bool quoted = false;
    if (fromListFile) {
      bool haveSpec = false;
      while (!haveSpec && TextReadLine(listFile, line)) {
        CutAtCharacter(line, kShortStringMax);
        haveSpec = SpecFromLine(line, spec, lastDirectory, quoted);
      }
      if (!haveSpec) break;
    }

    FileEntry* found = nullptr;
    if (ScanSpec(spec, quoted, options, singleOptions, found)) {
      *tail = found;
      while (*tail != nullptr) tail = &(*tail)->Next;
    } else {
      if (result == 2) result = 1;
      if (options & kListReport) {
        const std::string notice = "No files matching " + spec.Directory + spec.Mask + " " + spec.MaskList + "\n";
        std::fwrite(notice.data(), 1, notice.size(), stdout);
        std::fflush(stdout);
      }
    }
    if (!fromListFile) break;
  }

  ReleaseDirectoryNode(spec.DirectoryNode);
  if (options & kListSortKeys) SortFileList(list, (options & kListSortKeys) | kListRemoveDuplicates);
  return list == nullptr ? 0 : result;
}

}  // namespace qv
