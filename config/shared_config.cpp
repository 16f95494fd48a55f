#include "config/shared_config.h"

#include <optional>

#include "config/path_utils.h"
#include "platform/ascii_text.h"
#include "platform/environment.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/program_path.h"

namespace qv {

SharedConfigState SharedConfig;

void ResetSharedConfig() { SharedConfig = SharedConfigState{}; }

namespace {

// What the system's string services hand back: text up to its first zero
// byte, at most limit characters.
std::string SystemString(const std::string& text, size_t limit) {
  std::string result = text.substr(0, text.find('\0'));
  if (result.size() > limit) result.resize(limit);
  return result;
}

std::string SettingKey(const std::string& key) { return key.substr(0, kSharedKeyLength); }

// A value to store; an empty one means none, which removes the key.
std::optional<std::string> StoredValue(const std::string& value) {
  if (value.empty()) return std::nullopt;
  return value;
}

bool WriteFailed(const std::string& fileName) {
  SharedConfig.writesOk = false;
  PlatformMessageBox(kUnableToWriteIni, fileName, BoxButtons::Ok);
  return false;
}

}  // namespace

std::string LookupSetting(const std::string& key) {
  std::string name = SettingKey(key);
  if (name.empty()) return "";
  std::string value = SystemString(PlatformProfileRead(kSharedSection, name, ""), kSharedValueLength);
  if (!value.empty()) return value;
  // A variable too long for the buffer gives nothing, as the system's call does.
  if (!PlatformGetEnv(name, value) || value.size() > kSharedValueLength) return "";
  return value;
}

std::string ReadRegistryValue(RegistryRoot root, const std::string& name) {
  std::string value;
  if (!PlatformRegistryRead(root, kSharedRegistryKey, name, value)) return "";
  return SystemString(value, kShortStringMax);
}

std::string ReadRegistryValue32(RegistryRoot root, const std::string& name) {
  // The 32-bit view is the same store here.
  std::string value;
  if (!PlatformRegistryRead(root, kSharedRegistryKey32, name, value)) return "";
  return SystemString(value, kShortStringMax);
}

bool WriteRegistryValue(RegistryRoot root, const std::string& name, const std::string& value) {
  return PlatformRegistryWrite(root, kSharedRegistryKey, name, value);
}

bool LocateSharedIni(std::string& path) {
  path = LookupSetting(kSharedIniSetting);
  if (path.empty()) path = ReadRegistryValue(RegistryRoot::CurrentUser, kSharedIniSetting);
  if (path.empty()) path = ReadRegistryValue(RegistryRoot::LocalMachine, kSharedIniSetting);
  if (!path.empty()) return true;
  // No short names here: the directory is used as it is.
  path = PathJoin(SharedConfig.programDir.empty() ? ProgramDir() : SharedConfig.programDir, kSharedIniName);
  return false;
}

std::string ReadSetting(const std::string& key) {
  std::string name = SettingKey(key);
  if (name.empty()) return "";
  std::string value = LookupSetting(name);
  if (!value.empty()) return value;
  std::string path;
  LocateSharedIni(path);
  if (name == kSharedIniSetting) return path;
  return SystemString(PlatformPrivateProfileRead(kSharedSection, name, "", path), kSharedValueLength);
}

bool WriteSetting(const std::string& key, const std::string& value) {
  std::string name = SettingKey(key);
  std::string path;
  if (name.empty()) {
    // Later runs then find the file through the registry.
    if (!LocateSharedIni(path)) WriteRegistryValue(RegistryRoot::CurrentUser, kSharedIniSetting, path);
    return PlatformPrivateProfileFlush(path);
  }
  if (!LookupSetting(name).empty()) {
    if (PlatformProfileWrite(kSharedSection, name, StoredValue(value))) return true;
    return WriteFailed("WIN.INI");
  }
  if (!LocateSharedIni(path)) {
    // A QV.INI nobody pointed at is never created.
    SharedConfig.writesOk = false;
    PlatformMessageBox(PlatformProgramFile(), kUnableToLocateIni, BoxButtons::Ok);
    return false;
  }
  if (PlatformPrivateProfileWrite(kSharedSection, name, StoredValue(value), path)) return true;
  return WriteFailed(path);
}

}  // namespace qv
