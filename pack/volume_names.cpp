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

}  // namespace qv
