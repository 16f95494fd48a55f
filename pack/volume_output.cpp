#include "pack/volume_output.h"

namespace qv {

VolumeOutput volumeOutput;

void ResetVolumeOutput() { volumeOutput = VolumeOutput{}; }

bool IncrementName(std::string& name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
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
