// Names a person types or passes (arguments, answers at name prompts, list
// file tokens) may use "/" as the separator: "/" cannot be part of a file
// name on this host, so it always separates.
#pragma once

#include <string>

namespace qv {

// Every run of "/" becomes one "\"; a run that touches a "\" merges into it,
// so only a typed "\\" forms the doubled-backslash marker.
//   /home/ann//out/ => \home\ann\out\     /data\\*.txt => \data\\*.txt
//   a/\b => a\b                           C:\x/ => C:\x\  (no change to "\\")
std::string TypedName(const std::string& text);

}  // namespace qv
