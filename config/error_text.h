// Error texts: one line for an error code and the name of the file
// concerned. Sources in order: the optional library QVERR32.DLL in the
// program's directory, the system's message table, fixed patterns:
//   2, C:\X.TXT => "No such file or directory C:\X.TXT"
//   101, OUT.QVZ => "I/O error 101 on OUT.QVZ"
//   0, OUT.QVZ => "Error 0 concerning OUT.QVZ";  0, "" => "Runtime Error 0"
// FsLastError is left as it was found.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct ErrorTextState {
  std::string libraryDir;  // tests: where QVERR32.DLL is looked for instead of ProgramDir()
};

extern ErrorTextState ErrorTextConfig;

std::string ErrorText(int32_t code, const std::string& name);
// ErrorText for an output file that could not be created; when its folder
// is missing and folders are not made, a line that says so and names MD.
std::string CreateErrorText(int32_t code, const std::string& name, bool makeFolders);

}  // namespace qv
