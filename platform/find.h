// The find service: the entries of one folder that a pattern selects, in
// ascending order of their names with a-z as A-Z (then raw bytes), with "."
// and ".." for folders other than a root. Windows matching: ignoring case,
// "*" any run, "?" one character, "*.*" every name, a trailing "." names
// without an extension. Names Windows cannot hold (\ : * ? " < > | or bytes
// below 0x20) are passed over, each reported once on standard error.
// Symbolic links are followed (isLink tells a scan not to descend).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/file_info.h"

namespace qv {

struct PlatformFindData {
  std::string name;
  std::string shortName;  // always empty: no 8.3 names here
  PlatformFileInfo info;
};

// One search, owned by its caller.
struct PlatformFind {
  std::vector<PlatformFindData> entries;
  size_t next = 0;
  bool open = false;
};

struct FindState {
  std::set<std::string> reported;  // host paths reported as unusable
};

extern FindState findState;

// pattern: folder and mask, e.g. "C:\DATA\*.TXT". Returns 0 with the first
// entry, 2 when nothing matches (3 for a missing folder), or another code.
int32_t PlatformFindFirst(const std::string& pattern, PlatformFind& find, PlatformFindData& data);
// 0 with the next entry, 18 at the end.
int32_t PlatformFindNext(PlatformFind& find, PlatformFindData& data);
void PlatformFindClose(PlatformFind& find);

// Windows matching of one name against one mask.
bool PlatformMatchMask(const std::string& mask, const std::string& name);
// The find order: a-z as A-Z, then raw bytes.
bool PlatformFindOrderLess(const std::string& a, const std::string& b);

}  // namespace qv
