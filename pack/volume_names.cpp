#include "pack/volume_names.h"

#include "config/path_utils.h"
#include "platform/ascii_text.h"

namespace qv {

int32_t DriveIndex(const std::string& name) {
  std::string full = PathFull(name);
  if (full.empty()) return '\\' - 'A';
  return static_cast<unsigned char>(full[0]) - 'A';
}

bool IncrementName(std::string& name) {
  name = UpperAscii(name);
  for (size_t i = name.size(); i-- > 0;) {
    char& c = name[i];
    if ((c >= '0' && c <= '8') || (c >= 'A' && c <= 'Y')) {
      ++c;
      return true;
    }
    if (c == '9') c = '0';
    if (c == 'Z') c = 'A';
    // Anything else is passed over and the carry goes on.
  }
  return false;
}

bool IsCountedFrom(const std::string& first, const std::string& name) {
  const std::string from = UpperAscii(first);
  const std::string to = UpperAscii(name);
  if (from.size() != to.size()) return false;
  for (size_t i = 0; i < from.size(); ++i) {
    const bool digit = from[i] >= '0' && from[i] <= '9';
    const bool letter = from[i] >= 'A' && from[i] <= 'Z';
    if (!digit && !letter) {
      if (to[i] != from[i]) return false;
    } else if (digit != (to[i] >= '0' && to[i] <= '9') || letter != (to[i] >= 'A' && to[i] <= 'Z')) {
      return false;
    }
  }
  // Digits stay digits and letters letters, so the byte order is the
  // order of counting.
  return to >= from;
}

}  // namespace qv
