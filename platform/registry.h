// The registry: a text file in the .reg export format, registry.reg in the
// configuration home.
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\SOFTWARE\QUORVANE]
//   @="default value"
//   "QUORVANE"="C:\\CFG\\QV.INI"
//
// Keys and value names match ignoring a-z case; a trailing "\" of a key path
// does not count. A key exists when it or a key below it has a section.
// Lines of other value types (dword:, hex:) are kept as they are and are not
// string values. The 32-bit view is the same store, and HKEY_LOCAL_MACHINE is
// read from the same file. A missing or unreadable file is an empty
// registry; every write rewrites the file atomically.
#pragma once

#include <string>

namespace qv {

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine };

// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE".
const char* PlatformRegistryRootName(RegistryRoot root);

bool PlatformRegistryKeyExists(RegistryRoot root, const std::string& key);

// The string value `name` of the key ("" is the default value @). False
// (value emptied) when the key or a string value of that name is missing.
bool PlatformRegistryRead(RegistryRoot root, const std::string& key, const std::string& name, std::string& value);

// Creates the key (and gives it a section) when missing; true when it exists
// afterwards.
bool PlatformRegistryCreateKey(RegistryRoot root, const std::string& key);

// Creates the key when needed and stores `value` as the string value `name`
// ("" is the default value), replacing a value of that name of any type.
// Keys, names and values holding a line break are refused (false).
bool PlatformRegistryWrite(RegistryRoot root, const std::string& key, const std::string& name,
                           const std::string& value);

}  // namespace qv
