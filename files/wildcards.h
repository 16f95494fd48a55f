// The program's own wildcard language: "?" is one character, "*" any run
// (only the first and the last star of a pattern act as wildcards), and in
// MatchName the base name and the extension are matched apart. Also the
// rename masks that build destination names, and the test that tells an
// explicit spec from a wildcard one. Pure string functions: no disk access.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// a-z folded; the parts before and after the last "." are matched apart.
//   "*.*" vs "README" => true;  "*." vs "A.B" => false;  "ABC" vs "ABCD" => false
//   "A*B*C*D" vs "AXBYCZD" => false (the middle "B*C" needs a literal star)
bool MatchName(std::string_view pattern, std::string_view name);

// "?" copies the source character at its position, "*" the rest of the
// source, anything else is copied as it is. Cut at 255.
//   ("REPORT", "??X*") => "REXORT";  ("AB", "???X") => "ABX"
// An empty mask gives the source when keepWhenEmpty is set. Appended to out.
void AppendMask(std::string& out, std::string_view source, std::string_view mask, bool keepWhenEmpty);

// "C:" of a drive path, "\\SERVER\SHARE" of a UNC path, else empty; within path.
std::string_view PathRootOf(std::string_view path);

// The destination path of one source file under a destination spec.
//   ("C:\DATA\A.TXT", "*.BAK") => "C:\DATA\A.BAK"
//   ("C:\DATA\A.TXT", "D:*.*") => "D:\DATA\A.TXT"
//   ("DATA\A.TXT", "C:\OUT\")  => "C:\OUT\A.TXT"
std::string TargetName(std::string_view source, std::string_view destinationSpec);
// The same, appended to out.
void AppendTargetName(std::string& out, std::string_view source, std::string_view destinationSpec);

// 1-based position of the first "?" or "*", or of an earlier doubled
// backslash (the recursion marker) at position 2 or later; 0 if neither.
//   "C:\DATA\\*.TXT" => 8;  "\\SRV\SHARE\A.TXT" => 0
size_t WildcardPos(std::string_view spec);

// A wildcard or recursion marker, or a spec ending in "\".
bool IsWildSpec(std::string_view spec);

}  // namespace qv
