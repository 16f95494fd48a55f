// Path utilities: string operations on program paths ("\" separators, "X:"
// drive prefixes). Positions are 1-based; results hold at most 255
// characters and keep the letter case of their input unless said.
// Only PathFull (current directories) and ProgramDir ask the system.
#pragma once

#include <string>
#include <string_view>

namespace qv {

struct PathParts {
  std::string Drive;  // up to and including the last ":" before the name ("C:"), at most 31
  std::string Dir;    // after the drive, ending in "\" when not empty
  std::string Name;   // without the extension, at most 250
  std::string Ext;    // with its ".", at most 250
};

//  "  A B  " => "A B"
std::string PathTrim(const std::string& s);
//  " a.txt " => "A.TXT"
std::string PathTrimUpper(const std::string& s);

//  C:\DATA\REPORT.TXT => C:, \DATA\, REPORT, .TXT
//  C:FILE.TXT => C:, "", FILE, .TXT;  SUB\FILE => "", SUB\, FILE, "";  .. => Dir ..\ only
PathParts PathSplit(const std::string& path);
//  C:\DATA\REPORT.TXT => C:\DATA\ .
std::string PathDirOf(const std::string& path);
//  C:\DATA\REPORT.TXT => REPORT.TXT
std::string PathNameExtOf(const std::string& path);

//  FILE.TXT => 5;  DIR.X\FILE => 0;  DIR/FILE => 0;  FILE. => 5
int PathExtPos(std::string_view path);
//  A\B.TXT => .TXT;  .PROFILE => .PROFILE
std::string PathExtOf(const std::string& path);
//  data.qvz => QVZ
std::string PathExtUpper(const std::string& path);
//  REPORT.TXT + TMP => REPORT.TMP;  REPORT.TXT + "" => REPORT.;  NAME + ~TXT => NAME.~TXT
std::string PathForceExt(const std::string& path, const std::string& ext);

//  C:\A + B => C:\A\B;  C:\A\ + D:X => D:X;  "" + B => B;  C:\A + \B => \B
// Unlike FsJoin, only "\" ends a directory (C:\A/ + B => C:\A/\B) and the
// result is cut at 255, the length of the program's own names.
std::string PathJoin(const std::string& directory, const std::string& name);

// Absolute path with "." and ".." resolved, "\" only. With the current
// directory C:\WORK\:  REPORT.TXT => C:\WORK\REPORT.TXT;  ..\X => C:\X;
//  \A\.\B => C:\A\B;  "" => C:\WORK\;  C:\DATA\. => C:\DATA
std::string PathFull(const std::string& name);

// The directory of the running program, with its trailing "\".
std::string ProgramDir();

}  // namespace qv
