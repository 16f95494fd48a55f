// Unpacks and lists arbitrary bytes as a pack file of up to three volumes:
// the input cut at each "\xFFVOL" gives DATA.QVZ, DATA.QWA and DATA.QWB.
// The run may end in messages, boxes, an exit code or the error report of
// an unhandled error, as the program would; it may not crash, hang or
// write anything outside its output folder and the configuration home.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "database/database.h"
#include "fuzz/fuzz_scratch.h"
#include "pack/pack_layout.h"
#include "pack/unpack.h"
#include "pack/volume_input.h"
#include "platform/message_box.h"
#include "shell/console.h"
#include "shell/error_report.h"
#include "shell/line_reader.h"
#include "shell/log_file.h"
#include "shell/run_state.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVolumes[] = {"DATA.QVZ", "DATA.QWA", "DATA.QWB"};
constexpr const char kCut[] = "\xFFVOL";

struct Place {
  fs::path base;  // the volumes, out/ and home/
  std::FILE* console = nullptr;
  std::FILE* input = nullptr;
  ~Place() {
    std::error_code error;
    fs::current_path("/", error);
    fs::remove_all(base, error);
  }
};

Place& Setup() {
  static Place place;
  static bool ready = [] {
    Place& p = place;
    p.base = fuzzscratch::ScratchPath("qvzip-pack-fuzz-");
    fs::create_directories(p.base / "out");
    fs::create_directories(p.base / "home");
    fs::current_path(p.base);
    setenv("QVZIP_HOME", (p.base / "home").c_str(), 1);
    unsetenv("QUORVANE");
    // QVZIP_FUZZ_SHOW=1 shows what the commands write, to read a case.
    p.console = std::getenv("QVZIP_FUZZ_SHOW") ? stderr : std::fopen("/dev/null", "w");
    p.input = std::fopen("/dev/null", "r");
    if (!std::getenv("QVZIP_FUZZ_SHOW")) qv::ErrorReport.target = [](const std::string&) {};
    return true;
  }();
  (void)ready;
  return place;
}

void Fresh(Place& place) {
  qv::ResetRunState();
  qv::ResetUnpackRun();
  qv::ResetVolumeInput();
  qv::ResetDatabaseState();
  qv::ResetPackLayout();
  qv::ResetMessageBoxState();
  qv::Console.output = place.console;
  qv::Console.input = place.input;
  qv::BoxState.seam = [](const std::string&, const std::string&, qv::BoxButtons buttons) {
    return std::optional<qv::BoxAnswer>(buttons == qv::BoxButtons::Ok ? qv::BoxAnswer::Ok : qv::BoxAnswer::Yes);
  };
}

void Command(Place& place, const std::string& arguments, bool listing) {
  Fresh(place);
  qv::StartLineReader(arguments);
  qv::RunGuarded([listing] { qv::Unpack(listing); });
  qv::ClosePackFile();
  qv::ResetUnpackRun();
  qv::CloseLog();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Place& place = Setup();
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = i == 2 ? std::string::npos : input.find(kCut, start);
    std::error_code error;
    fs::remove(place.base / kVolumes[i], error);
    if (start > input.size()) continue;
    std::ofstream(place.base / kVolumes[i], std::ios::binary)
        << input.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? input.size() + 1 : end + sizeof kCut - 1;
  }
  Command(place, "DATA.QVZ", true);
  Command(place, "DATA.QVZ *.* out\\", false);
  Command(place, "DATA.QVZ \\TMP\\*.TXT out\\", false);
  for (const auto& entry : fs::directory_iterator(place.base)) {
    const std::string name = entry.path().filename();
    if (name != "out" && name != "home" && name != kVolumes[0] && name != kVolumes[1] && name != kVolumes[2]) {
      std::fprintf(stderr, "written outside the output folder: %s\n", entry.path().c_str());
      std::abort();
    }
  }
  for (const char* folder : {"out", "home"}) {
    for (const auto& entry : fs::directory_iterator(place.base / folder)) {
      std::error_code error;
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
      fs::remove_all(entry.path(), error);
    }
  }
  return 0;
}
