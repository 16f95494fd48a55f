#include "pack/ini_updates.h"

#include "config/path_utils.h"
#include "config/shared_config.h"
#include "platform/ascii_text.h"
#include "shell/console.h"
#include "shell/run_state.h"

namespace qv {

namespace {

// Settings a pack file may not change: the one that says where QV.INI
// lies, and an empty key, which would record the default QV.INI as
// configured.
bool MayWrite(const std::string& key) {
  std::string name = PathTrimUpper(key.substr(0, kSharedKeyLength));
  return !name.empty() && name != kSharedIniSetting;
}

void ShowLine(const std::string& text) { LogWriteLine(text.substr(0, kShortStringMax)); }

}  // namespace

void ApplySetting(const std::string& key, const std::string& value, bool listing, int32_t& settingsFound) {
  std::string trimmed = value.substr(0, value.find_last_not_of(' ') + 1);
  ++settingsFound;

  std::string line = key + "=" + trimmed;
  if (!Run.iniUpdates) {
    bool write = !listing && MayWrite(key);
    if (write) WriteSetting(key, trimmed);
    if (write || listing) line = "Set " + line;
  }

  if (settingsFound == 1) {
    std::string path;
    LocateSharedIni(path);
    ShowLine("Updating " + path);
    std::string registry = ReadRegistryValue32(RegistryRoot::LocalMachine, kSharedIniSetting);
    if (PathTrimUpper(registry) != PathTrimUpper(path)) ShowLine("Registry say QV.INI is at " + registry);
  }
  ShowLine(line);
}

}  // namespace qv
