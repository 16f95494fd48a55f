// The shared configuration: QV.INI, the settings file the maker's programs
// share, and where it lies. All settings live in its section QUORVANE.
//
// Where QV.INI lies, first found wins:
//   1. QUORVANE= in section QUORVANE of WIN.INI, else the environment
//      variable QUORVANE;
//   2. the string value QUORVANE of SOFTWARE\QUORVANE\ under the current user;
//   3. the same under the local machine;
//   4. QV.INI in the program's directory (the default: "not located").
// A setting is read from WIN.INI section QUORVANE, else the environment,
// else QV.INI. Keys are cut to 15 characters, values read to 253.
// Every read and write is one call of the profile or registry services,
// which replace files atomically; nothing of a file is kept between calls.
// Failures are reported by message boxes of their own (no owner window);
// missing entries, keys and variables read as empty.
#pragma once

#include <cstddef>
#include <string>

#include "platform/registry.h"

namespace qv {

inline constexpr const char* kSharedSection = "QUORVANE";     // in QV.INI and WIN.INI
inline constexpr const char* kSharedIniSetting = "QUORVANE";  // the setting naming QV.INI
inline constexpr const char* kSharedRegistryKey = "SOFTWARE\\QUORVANE\\";
inline constexpr const char* kSharedRegistryKey32 = "software\\Quorvane";
inline constexpr const char* kSharedIniName = "QV.INI";
inline constexpr size_t kSharedKeyLength = 15;     // keys are cut to this
inline constexpr size_t kSharedValueLength = 253;  // values read are cut to this

inline constexpr const char* kUnableToWriteIni = "Unable to write to INI file";
inline constexpr const char* kUnableToLocateIni = "Unable to locate Quorvane to INI file";

struct SharedConfigState {
  // Set at start, cleared by the first write that fails or cannot locate
  // QV.INI, and left cleared for the rest of the run. Later writes report
  // their own outcome only: one that succeeds returns true, each one that
  // fails shows its own box.
  bool writesOk = true;
  std::string programDir;  // tests: used instead of ProgramDir() for the default QV.INI
};

extern SharedConfigState SharedConfig;

// Back to the start-up state (tests).
void ResetSharedConfig();

// The key (cut to 15) in WIN.INI section QUORVANE, else the environment
// variable of that name; "" if neither. A variable longer than 253
// characters gives nothing.
std::string LookupSetting(const std::string& key);

// The string value `name` of SOFTWARE\QUORVANE\ under root; "" when absent.
// Cut at a zero byte and at 255 characters.
std::string ReadRegistryValue(RegistryRoot root, const std::string& name);
// The same for software\Quorvane in the 32-bit registry view.
std::string ReadRegistryValue32(RegistryRoot root, const std::string& name);
// Stores value as the string value `name` of SOFTWARE\QUORVANE\ under root,
// creating the key; true when the value was stored.
bool WriteRegistryValue(RegistryRoot root, const std::string& name, const std::string& value);

// The full name of QV.INI: true when a setting gave it (used unchanged),
// false when it is the default in the program's directory.
bool LocateSharedIni(std::string& path);

// A WIN.INI entry or environment variable of the key wins; otherwise the
// key in QV.INI. ReadSetting("QUORVANE") with neither gives QV.INI's path.
std::string ReadSetting(const std::string& key);

// Stores key=value in section QUORVANE (an empty value removes the key):
// in WIN.INI when LookupSetting knows the key, else in QV.INI when a setting
// locates it; never in a QV.INI that was not located. An empty key only
// flushes QV.INI, first recording its default path for the current user
// when no setting names it. False, after a box, when nothing was written.
bool WriteSetting(const std::string& key, const std::string& value);

}  // namespace qv
