// The configuration home: the host folder that holds registry.reg, win.ini
// and profile files named without a folder. QVZIP_HOME, else
// $XDG_CONFIG_HOME/quorvane, else $HOME/.config/quorvane.
#pragma once

#include <string>

namespace qv {

// Host path (with "/"), no trailing separator.
std::string PlatformConfigHome();

// Creates the configuration home and the folders above it when missing.
bool PlatformMakeConfigHome();

}  // namespace qv
