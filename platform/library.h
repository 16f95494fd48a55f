// Dynamic loading of shared objects (LoadLibrary, GetProcAddress, FreeLibrary).
#pragma once

#include <string>

namespace qv {

using LibraryHandle = void*;  // nullptr: not loaded

// Loads the library of the program path `path` (with "\"); nullptr when it
// cannot be loaded. Only the named file is tried, never a search path.
LibraryHandle PlatformLoadLibrary(const std::string& path);

// The address of an entry point; nullptr when the library has none.
void* PlatformFindEntry(LibraryHandle library, const std::string& name);

bool PlatformFreeLibrary(LibraryHandle library);

}  // namespace qv
