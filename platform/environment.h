// Environment variables, matched as Windows matches them: the exact name
// first, then a name equal when a-z are folded.
#pragma once

#include <string>

namespace qv {

// False (value emptied) when no variable of that name exists.
bool PlatformGetEnv(const std::string& name, std::string& value);

}  // namespace qv
