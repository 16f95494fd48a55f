#include "config/path_utils.h"
#include "files/fs.h"
#include "platform/drives.h"
#include "platform/program_path.h"
#include "platform/registry.h"
#include "shell/startup.h"

namespace qv {

namespace {

constexpr RegistryRoot kRoot = RegistryRoot::ClassesRoot;

std::string ProgramFile() { return Launch.programFile.empty() ? PlatformProgramFile() : Launch.programFile; }

}  // namespace

std::string PackOpenCommand(const std::string& program) {
  // Unquoted, a blank in the program's path would let the shell start
  // whatever program is named by the path's first part.
  const std::string quoted = program.find(' ') == std::string::npos ? program : "\"" + program + "\"";
  return quoted + " UNPACK \"%1\" *.*";
}

// Registry failures are ignored: the association is a convenience, and the
// next run tries again as long as .qvz is missing.
void RegisterPackExtension() {
  if (PlatformRegistryKeyExists(kRoot, kPackExtensionKey)) return;
  const std::string program = ProgramFile();
  if (program.empty()) return;  // nothing sensible to register
  if (PlatformRegistryCreateKey(kRoot, kPackIconKey)) {
    PlatformRegistryWrite(kRoot, kPackExtensionKey, "", kPackClassName);
    PlatformRegistryWrite(kRoot, kPackIconKey, "", program + ",0");
  }
  PlatformRegistryCreateKey(kRoot, kPackOpenCommandKey);
  // A program on a disk that may be taken away is no program to open files with.
  const uint8_t kind = FsDriveKind(program[0], PathDirOf(program));
  if (kind == kDriveFixed || kind == kDriveNetwork) {
    PlatformRegistryWrite(kRoot, kPackOpenCommandKey, "", PackOpenCommand(program));
  }
}

}  // namespace qv
