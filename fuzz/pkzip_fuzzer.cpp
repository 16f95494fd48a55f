// Lists and extracts arbitrary bytes as a PKZIP archive. Damaged headers and
// data may only end in error boxes; nothing may be written outside the
// folder being extracted into. Encrypted members are opened with the fixed
// password of the seeds ("fuzz"), from a password file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "pack/pkzip_password.h"
#include "pack/pkzip_reader.h"
#include "platform/message_box.h"
#include "shell/console.h"

namespace fs = std::filesystem;

namespace {

struct Place {
  fs::path base;  // holds only the input and the output folder
  fs::path input;
  fs::path output;
  std::FILE* console = nullptr;

  ~Place() {
    std::error_code error;
    fs::current_path(base.parent_path(), error);
    fs::remove_all(base, error);
  }
};

// A memory file system where there is one: every input is written and
// extracted to disk.
Place& Setup() {
  static Place place;
  static bool ready = [] {
    Place& p = place;
    p.base = fuzzscratch::ScratchPath("qvzip-pkzip-fuzz-");
    p.input = p.base / "IN.ZIP";
    p.output = p.base / "out";
    fs::create_directories(p.output);
    fs::current_path(p.output);
    p.console = std::fopen("/dev/null", "w");
    qv::Console.output = p.console;
    qv::PkzipPassword.terminalPath.clear();
    std::ofstream(p.base / "password") << "fuzz\n";
    setenv(qv::kPasswordFileVariable, (p.base / "password").c_str(), 1);
    qv::BoxState.seam = [](const std::string&, const std::string&, qv::BoxButtons) {
      return std::optional<qv::BoxAnswer>(qv::BoxAnswer::Ok);
    };
    return true;
  }();
  (void)ready;
  return place;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Place& place = Setup();
  std::ofstream(place.input, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const std::string input = place.input.string();
  qv::PkzipUnpack(input, "*.*", "*.*", false, true);
  qv::PkzipUnpack(input, "*.*", "*.*", true, false);
  qv::PkzipUnpack(input, "*.*", "SUB\\\\*.*", true, false);
  for (const auto& entry : fs::directory_iterator(place.base)) {
    if (entry.path() != place.input && entry.path() != place.output && entry.path().filename() != "password") {
      std::fprintf(stderr, "written outside the output folder: %s\n", entry.path().c_str());
      std::abort();
    }
  }
  for (const auto& entry : fs::directory_iterator(place.output)) fs::remove_all(entry.path());
  return 0;
}
