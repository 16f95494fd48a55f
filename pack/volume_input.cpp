#include "pack/volume_input.h"

namespace qv {

VolumeInput volumeInput;

void ResetVolumeInput() { volumeInput = VolumeInput{}; }

}  // namespace qv
