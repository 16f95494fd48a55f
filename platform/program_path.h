// Where the running program lies, as a program path.
#pragma once

#include <string>

namespace qv {

// The directory of /proc/self/exe with its drive letter (when mapped) and a
// trailing "\".
std::string PlatformProgramDir();
// The same for a given host file name of the program.
std::string PlatformProgramDirOf(const std::string& hostExe);
// The full name of the running program file ("\usr\bin\qvzip").
std::string PlatformProgramFile();

}  // namespace qv
