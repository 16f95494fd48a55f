// The run state: the options and settings of the whole run, one record that
// every command reads. Fields start at the values a run begins with; the
// command loop sets the option fields, the others are written by the
// commands named beside them. A few options are also changed by the work
// they steer: PACK raises sizeLimit to the cluster size of the drive, so that
// a volume holds at least one cluster; UNPACK sets promptForMore when it had
// to ask for the spec, so that it asks again; opening the log turns an
// append into a create when the file is missing.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The room PACK keeps for a file's entry items when it decides whether the
// file still fits a volume; SIZE is never set below it.
inline constexpr int64_t kVolumeMargin = 150;

// Pack methods, as an entry's method item holds them.
inline constexpr int32_t kMethodStored = 0;
inline constexpr int32_t kMethodLzw = 2;
inline constexpr int32_t kMethodDeflate = 3;

enum class LogMode : uint8_t { kNone, kCreate, kAppend };

inline constexpr int32_t kNoSizeLimit = 2147483647;
inline constexpr int32_t kDefaultAtLeastSize = 8192;

struct RunState {
  int32_t packMethod = kMethodDeflate;        // PACK and ZIP: deflate or LZW; also the highest method unpacking accepts
  int32_t activeMethod = 0;                   // entry being written or read: 0 stored, 1 or 2 LZW, 3 deflate
  int32_t sizeLimit = kNoSizeLimit;           // bytes, upper size of one volume (SIZE)
  int32_t atLeastSize = kDefaultAtLeastSize;  // bytes, smaller files are never split (ATLEAST)
  int32_t versionNumber = 0;                  // 0 none, n * 100 + mm, -1 after an illegal version (VERSION)
  bool queryOverwrite = false;                // NEW: ask before overwriting while unpacking
  bool promptForMore = false;                 // PROMPT: keep asking for specs
  bool makeFolders = false;                   // MD: create missing folders while unpacking
  bool relativePaths = false;                 // RELATIVE: store paths relative to the current folder
  bool iniUpdates = false;                    // INI: files with extension INI are settings
  bool debugMode = false;                     // DEBUG: extra diagnostic lines
  LogMode logMode = LogMode::kNone;           // how the next work command opens the log (LOG append, TO create)
  std::string logFileName;                    // named by the last LOG or TO, at most 255 characters
  bool logOpen = false;                       // a log file is open and the log channel writes to it
  std::string packFileName;                   // pack file of the current or last work command
  bool oneShot = false;                       // the run works on the program's arguments
  bool endOfInput = false;                    // set at the end of a pass: the run ends; no further line available
  int32_t errorCount = 0;                     // errors reported
};

// The one run state of the process.
extern RunState Run;

// Back to the values a run begins with; for tests.
void ResetRunState();

}  // namespace qv
