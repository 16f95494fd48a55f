// Profile services: settings in INI files.
//
// WIN.INI is win.ini in the configuration home; a profile file named without
// a folder lies there too; other names are program paths (with "\").
// Sections and keys match ignoring a-z case and surrounding blanks; a value
// is the text after "=" without surrounding blanks, with a pair of enclosing
// double quotes removed; the first matching section and key win. Reading
// accepts LF and CR LF.
//
// Writing replaces the key's line in place, or adds it at the end of its
// section, or adds the section at the end of the file; no value (nullopt)
// removes the key. Other lines, comments and their order are kept; the file
// is created when missing. A write replaces the file atomically (a symbolic
// link's target, keeping its mode); a read-only file is not written.
// Sections, keys and values holding a line
// break, and keys holding "=" or beginning with "[", are refused: the write
// fails and the file is untouched.
#pragma once

#include <optional>
#include <string>

namespace qv {

// GetProfileString / WriteProfileString: WIN.INI.
std::string PlatformProfileRead(const std::string& section, const std::string& key, const std::string& defaultValue);
bool PlatformProfileWrite(const std::string& section, const std::string& key, const std::optional<std::string>& value);

// GetPrivateProfileString / WritePrivateProfileString.
std::string PlatformPrivateProfileRead(const std::string& section, const std::string& key,
                                       const std::string& defaultValue, const std::string& fileName);
bool PlatformPrivateProfileWrite(const std::string& section, const std::string& key,
                                 const std::optional<std::string>& value, const std::string& fileName);

// Flushing a profile file: nothing is cached here, so this always succeeds.
bool PlatformPrivateProfileFlush(const std::string& fileName);

// The host path of a profile file ("" names WIN.INI).
std::string PlatformProfileHostPath(const std::string& fileName);

}  // namespace qv
